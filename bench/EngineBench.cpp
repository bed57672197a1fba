// Render cost of the drum voices and of the sequencer clock at 48 kHz, in blocks of 512, with 44.1 kHz samples
// as the instrument's banks have them. The "sample" column is ns per output sample (per stereo frame).
#include "engine/Arpeggiator.h"
#include "engine/ClapSynth.h"
#include "engine/ClapVoice.h"
#include "engine/DrumKit.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int voicesPerTrack = 16;

/** Ten seconds of noise served from memory, so the bench needs no sample files. */
class NoiseReader final : public juce::AudioFormatReader
{
public:
    NoiseReader() : juce::AudioFormatReader (nullptr, "Noise")
    {
        sampleRate = 44100.0;
        lengthInSamples = 441000;
        numChannels = 1;
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        juce::Random random (startSampleInFile);
        for (int c = 0; c < numDestChannels; ++c)
            if (destChannels[c] != nullptr)
                for (int i = 0; i < numSamples; ++i)
                    reinterpret_cast<float*> (destChannels[c])[startOffsetInDestBuffer + i] = random.nextFloat() - 0.5f;
        return true;
    }
};

void reportPerSample (benchmark::State& state)
{
    state.counters["sample"] = benchmark::Counter (static_cast<double> (blockSize),
                                                   benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/** A drum track as the instrument builds it: 16 voices, 15 long variants; one-shot and a long decay, so that the
    voices started stay audible for the whole measurement. */
std::unique_ptr<QuintelleOrvane::ClapSynth> makeTrack (int note)
{
    auto synth = std::make_unique<QuintelleOrvane::ClapSynth>();
    for (int v = 0; v < voicesPerTrack; ++v)
    {
        auto* voice = new QuintelleOrvane::ClapVoice();
        voice->envelope.setTargetRatioDR (0.05f);
        voice->setOneShot (true);
        voice->setDecay (1.0e9f);
        voice->setAttack (0.001f);
        voice->setPan (0.3f);
        voice->setPitch (0.55f);
        synth->addVoice (voice);
    }

    NoiseReader reader;
    juce::BigInteger notes;
    notes.setBit (note);
    for (int i = 0; i < QuintelleOrvane::ClapSynth::numVariants; ++i)
        synth->addSound (new QuintelleOrvane::ClapSound ("Noise" + juce::String (i), reader, notes, note, 0.0001, 0.0001, 10.0));

    synth->setCurrentPlaybackSampleRate (sampleRate);
    return synth;
}

int activeVoices (QuintelleOrvane::ClapSynth& synth)
{
    int active = 0;
    for (int v = 0; v < synth.getNumVoices(); ++v)
        active += synth.getVoice (v)->isVoiceActive() ? 1 : 0;
    return active;
}

/** Keeps voicesWanted voices of every track sounding and renders blocks of the sum. */
void renderVoices (benchmark::State& state, int numTracksUsed, int voicesWanted)
{
    const juce::ScopedNoDenormals noDenormals;
    std::vector<std::unique_ptr<QuintelleOrvane::ClapSynth>> tracks;
    for (int t = 0; t < numTracksUsed; ++t)
        tracks.push_back (makeTrack (60 + t));

    juce::AudioBuffer<float> buffer (2, blockSize);
    const juce::MidiBuffer noMidi;

    for (auto _ : state)
    {
        buffer.clear();
        for (int t = 0; t < numTracksUsed; ++t)
        {
            auto& track = *tracks[static_cast<size_t> (t)];

            // a voice whose sample ended is restarted; this happens once in about 900 blocks
            for (auto missing = voicesWanted - activeVoices (track); missing > 0; --missing)
                track.noteOn (1, 60 + t, 0.9f);

            track.renderNextBlock (buffer, noMidi, 0, blockSize);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    reportPerSample (state);
    state.counters["voices"] = numTracksUsed * voicesWanted;
}

void BM_OneVoice (benchmark::State& state) { renderVoices (state, 1, 1); }
void BM_EightyVoices (benchmark::State& state) { renderVoices (state, krevo::numTracks, voicesPerTrack); }
void BM_EightyIdleVoices (benchmark::State& state) { renderVoices (state, krevo::numTracks, 0); }

// The clock in synced mode, as the audio callback drives it, with every step of every track on (the busiest
// pattern), 1/16 steps at 120 bpm.
void BM_GenerateMidi (benchmark::State& state)
{
    Arpeggiator arp;
    for (int t = 0; t < Arpeggiator::numTracks; ++t)
        for (int s = 0; s < Arpeggiator::maxSteps; ++s)
            arp.steps[t][s] = true;
    arp.randomizeEveryCycle[0] = true;

    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    double ppq = 0.0;
    const auto ppqPerBlock = blockSize / (sampleRate * 60.0 / 120.0);

    for (auto _ : state)
    {
        arp.running = true;
        arp.setTiming (120.0, 0.0625, sampleRate);
        arp.syncToPosition (ppq);
        arp.generateMidi (midi, blockSize);
        ppq += ppqPerBlock;
        benchmark::DoNotOptimize (midi.data.getRawDataPointer());
    }

    reportPerSample (state);
}
} // namespace

BENCHMARK (BM_OneVoice);
BENCHMARK (BM_EightyVoices);
BENCHMARK (BM_EightyIdleVoices);
BENCHMARK (BM_GenerateMidi);
