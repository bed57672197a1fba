// Cost of each master-chain stage per stereo frame at 48 kHz, in blocks of 512, with the processor's settings.
// Every iteration first copies fresh noise into the block (about 0.2 ns per frame), as the voices would write it.
#include "core/ParameterList.h"
#include "engine/DriveStage.h"
#include "engine/PlateReverb.h"
#include "engine/RampedStateVariableFilter.h"
#include "engine/SimpleComp.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Seed 42 makes the noise identical on every run, and the 0.5 scale keeps samples within about
// ±0.25.
juce::AudioBuffer<float> noiseBlock()
{
    juce::AudioBuffer<float> noise (2, blockSize);
    juce::Random random (42);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            noise.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));
    return noise;
}

// The counter adds blockSize frames per iteration; kIsIterationInvariantRate turns that into
// frames per second and kInvert into time per frame. For example, 5 µs per block of 512 shows as
// about 9.8 ns per frame.
void reportPerFrame (benchmark::State& state)
{
    state.counters["frame"] = benchmark::Counter (static_cast<double> (blockSize),
                                                  benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Runs body (buffer) once per iteration on a fresh copy of the noise block.
template <typename Body>
void runBlocks (benchmark::State& state, Body&& body)
{
    // Flushing denormals keeps decaying filter or reverb state from slowing the arithmetic and
    // skewing the figures.
    const juce::ScopedNoDenormals noDenormals;
    const auto noise = noiseBlock();
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (auto _ : state)
    {
        // Each iteration starts from the same input, not from the previous iteration's output,
        // which would otherwise drift as the stages process it again and again.
        buffer.makeCopyOf (noise, true);
        body (buffer);
        // These two calls keep the compiler from discarding the processed buffer as unused.
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    reportPerFrame (state);
}

// Samples are processed frame by frame, left then right, with the channel index passed to the
// filter. The start and count arguments let a caller change targets partway through a block.
void filterFrames (RampedStateVariableFilter& filter, juce::AudioBuffer<float>& buffer, int start, int count) noexcept
{
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    for (int i = start; i < start + count; ++i)
    {
        left[i] = filter.processSample (left[i], 0);
        right[i] = filter.processSample (right[i], 1);
    }
}

RampedStateVariableFilter masterFilter()
{
    RampedStateVariableFilter filter;
    filter.setCutoff (krevo::ParameterMapping::filterCutoffHz (0.6f));
    filter.setResonance (krevo::ParameterMapping::filterResonance (0.5f));
    filter.setSampleRate (sampleRate);
    return filter;
}

void filterAtRest (benchmark::State& state)
{
    auto filter = masterFilter();
    runBlocks (state, [&] (auto& buffer) { filterFrames (filter, buffer, 0, blockSize); });
}

void filterRamping (benchmark::State& state)
{
    // a new target every 256 frames keeps the 480-frame cutoff and resonance ramps moving all the time
    auto filter = masterFilter();
    auto up = false;
    runBlocks (state, [&] (auto& buffer)
    {
        // With 512 frames and a step of 256, the loop runs twice per block. The first half goes
        // toward 6000 Hz and 0.7, the second toward 500 Hz and 0.3, because up flips each time.
        for (int start = 0; start < blockSize; start += 256)
        {
            up = ! up;
            filter.setCutoff (up ? 6000.0f : 500.0f);
            filter.setResonance (up ? 0.7f : 0.3f);
            filterFrames (filter, buffer, start, 256);
        }
    });
}

void compressor (benchmark::State& state)
{
    chunkware_simple::SimpleComp comp;
    comp.setRatio (0.1);
    comp.setAttack (0.1);
    comp.setRelease (0.1);
    comp.setSampleRate (sampleRate);
    comp.setThresh (krevo::ParameterMapping::compressorThresholdDb (0.5f));
    comp.makeupGain = krevo::ParameterMapping::compressorMakeupGain (0.5f);
    runBlocks (state, [&] (auto& buffer) { comp.process (buffer, blockSize); });
}

void drive (benchmark::State& state)
{
    DriveStage stage;
    stage.setDrive (0.25f);   // "Drive" at 0.5
    stage.prepare (sampleRate);
    runBlocks (state, [&] (auto& buffer) { stage.process (buffer, blockSize); });
}

std::unique_ptr<PlateReverb> masterReverb()
{
    auto reverb = std::make_unique<PlateReverb>();
    reverb->allocateDelayMemory();
    reverb->sampleRate = static_cast<float> (sampleRate);
    // At 48000 Hz this gives 48, so coefficients are updated once per 48 frames, which is one
    // millisecond.
    reverb->coefficientInterval = static_cast<int> (reverb->sampleRate / 1000.0f);
    reverb->prepare();
    const std::array<float, 9> values { 0.1f, 0.4f, 0.8f, 0.4f, 0.01f, 0.5f, 1.0f, 0.35f, 0.75f };
    for (int index = 0; index < 9; ++index)
        reverb->setParameter (index, values[static_cast<size_t> (index)]);
    // The second prepare call comes after all nine parameter values are set. The first call saw
    // only the rate and the interval.
    reverb->prepare();
    return reverb;
}

void reverb (benchmark::State& state)
{
    const auto plate = masterReverb();
    runBlocks (state, [&] (auto& buffer) { plate->process (buffer, blockSize); });
}
} // namespace

// The shared MasterChain/ prefix lets --benchmark_filter=MasterChain select all five stages
// together.
BENCHMARK (filterAtRest)->Name ("MasterChain/FilterAtRest");
BENCHMARK (filterRamping)->Name ("MasterChain/FilterRamping");
BENCHMARK (compressor)->Name ("MasterChain/Compressor");
BENCHMARK (drive)->Name ("MasterChain/Drive");
BENCHMARK (reverb)->Name ("MasterChain/Reverb");
