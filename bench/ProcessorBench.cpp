// The whole instrument at 48 kHz: the busy scenario (transport playing at 140 bpm, 1/16 steps, the default
// pattern plus Hi Hat 2 on every step, decays at maximum, filter 0.6 with its cutoff automated every block,
// resonance 0.5, drive, compressor and reverb at 0.5) in blocks of 64 and 512. "frame" is ns per stereo frame;
// "realtime" is how many times faster than real time one core renders it.
//
// BM_InstanceCost measures the first and the second instance in this process: construction time and the resident
// memory each adds, then what the first read of the skin images costs (what the first editor of a process pays).
// Every instance owns its notification service, as in Krevo.clap; it asks a loopback port nobody listens on
// unless KREVO_NOTIFICATION_URL says otherwise. Run it on its own so nothing before it has warmed the process:
//     krevo_bench --benchmark_filter=BM_InstanceCost
#include "core/KrevoAudioProcessor.h"
#include "core/SampleBanks.h"
#include "skin/SharedData.h"
#include "tests/support/FakePlayHead.h"
#include "widgets/NotificationFactories.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>
#include <unistd.h>

namespace
{
constexpr double sampleRate = 48000.0;

/** The instances keep their settings and presets under a throw-away folder, never in the user's. */
struct ThrowAwaySharedDocuments
{
    ThrowAwaySharedDocuments()
    {
        if (std::getenv ("KREVO_SHARED_DOCUMENTS") == nullptr)
        {
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("krevo-bench", "");
            folder.createDirectory();
            setenv ("KREVO_SHARED_DOCUMENTS", folder.getFullPathName().toRawUTF8(), 1);
        }
    }

    ~ThrowAwaySharedDocuments() { folder.deleteRecursively(); }

    juce::File folder;
};

const ThrowAwaySharedDocuments sharedDocuments;

/** The instances own a notification service as in the plug-in, which never leaves this machine here. */
struct WithNotifications
{
    WithNotifications()
    {
        setenv ("KREVO_NOTIFICATION_URL", "http://127.0.0.1:9/", 0);
        orvane::installNotificationFactories();
    }
} const withNotifications;

void setUpBusyScenario (KrevoAudioProcessor& processor)
{
    processor.currentRate = 4;   // 1/16

    for (int step = 0; step < KrevoAudioProcessor::numSteps; ++step)
        processor.arpeggiator.steps[3][step] = true;

    for (const auto decay : { 3, 8, 13, 18, 23 })
        processor.parameters[static_cast<size_t> (decay)]->setValueNotifyingHost (1.0f);

    const std::pair<int, float> master[] = { { 25, 0.6f }, { 26, 0.5f }, { 27, 0.5f }, { 28, 0.5f }, { 29, 0.5f } };
    for (const auto& [index, value] : master)
        processor.parameters[static_cast<size_t> (index)]->setValueNotifyingHost (value);
}

void BM_BusyInstrument (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    const juce::ScopedJuceInitialiser_GUI framework;
    KrevoAudioProcessor processor;
    krevo::test::FakePlayHead transport;
    transport.playing = true;
    transport.bpm = 140.0;
    processor.setPlayHead (&transport);
    processor.prepareToPlay (sampleRate, blockSize);
    setUpBusyScenario (processor);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    auto* cutoff = processor.parameters[25];
    int block = 0;
    float loudest = 0.0f;

    for (auto _ : state)
    {
        // the cutoff moves every block, so the filter recomputes its coefficients all the time
        cutoff->setValue (0.6f + 0.2f * static_cast<float> ((block++ % 64) - 32) / 32.0f);
        processor.processBlock (buffer, midi);
        transport.ppq += blockSize / sampleRate * transport.bpm / 60.0;
        loudest = std::max (loudest, buffer.getMagnitude (0, blockSize));
    }

    state.counters["peak"] = loudest;   // proves the pattern really played

    const auto frames = static_cast<double> (blockSize);
    state.counters["frame"] = benchmark::Counter (frames, benchmark::Counter::kIsIterationInvariantRate
                                                              | benchmark::Counter::kInvert);
    state.counters["realtime"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK (BM_BusyInstrument)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);

double residentMegabytes()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double> (resident) * static_cast<double> (sysconf (_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_InstanceCost (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;

    for (auto _ : state)
    {
        const auto construct = [] (std::unique_ptr<juce::AudioProcessor>& target, double& milliseconds)
        {
            const auto start = std::chrono::steady_clock::now();
            target.reset (createPluginFilter());
            milliseconds = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
            target->prepareToPlay (sampleRate, 512);   // its buffers count towards the memory, not the time
        };

        std::unique_ptr<juce::AudioProcessor> first, second;
        double firstMs = 0.0, secondMs = 0.0;

        const auto before = residentMegabytes();
        construct (first, firstMs);
        const auto afterFirst = residentMegabytes();
        construct (second, secondMs);
        const auto afterSecond = residentMegabytes();

        first.reset();
        second.reset();

        // where the first instance's time goes: the two process-wide caches, then the processor itself
        const auto timed = [] (auto&& body)
        {
            const auto start = std::chrono::steady_clock::now();
            body();
            return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        };

        std::shared_ptr<SharedData> skins;
        std::shared_ptr<const krevo::SampleBanks> banks;
        state.counters["skin_cache_ms"] = timed ([&] { skins = SharedData::getInstance(); });
        state.counters["sample_banks_ms"] = timed ([&] { banks = krevo::SampleBanks::get(); });
        state.counters["processor_ms"] = timed ([&] { first.reset (createPluginFilter()); });

        // the skins are decoded when the first editor reads them: what opening it pays once per process
        const auto beforeSkins = residentMegabytes();
        state.counters["skin_first_read_ms"] = timed ([&] { benchmark::DoNotOptimize (skins->getImage (0)); });
        state.counters["skin_first_read_MB"] = residentMegabytes() - beforeSkins;

        state.counters["first_ms"] = firstMs;
        state.counters["second_ms"] = secondMs;
        state.counters["first_MB"] = afterFirst - before;
        state.counters["second_MB"] = afterSecond - afterFirst;
    }
}

BENCHMARK (BM_InstanceCost)->Iterations (1)->Unit (benchmark::kMillisecond);

// The first instance when the skin-image cache already exists with its images decoded (as when an editor of
// another instance showed them): what the processor itself and the sample banks cost a cold process. Run on its
// own, like BM_InstanceCost.
void BM_FirstInstanceWithSkinsCached (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    const auto skins = SharedData::getInstance();
    benchmark::DoNotOptimize (skins->getImage (0));

    for (auto _ : state)
    {
        const auto before = residentMegabytes();
        const auto start = std::chrono::steady_clock::now();
        const std::unique_ptr<juce::AudioProcessor> first (createPluginFilter());
        state.counters["first_ms"] = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        first->prepareToPlay (sampleRate, 512);
        state.counters["first_MB"] = residentMegabytes() - before;
    }
}

BENCHMARK (BM_FirstInstanceWithSkinsCached)->Iterations (1)->Unit (benchmark::kMillisecond);

// A further instance while one is alive (the caches are warm): what a host pays for each extra Krevo.
void BM_FurtherInstance (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    const std::unique_ptr<juce::AudioProcessor> first (createPluginFilter());

    for (auto _ : state)
        benchmark::DoNotOptimize (std::unique_ptr<juce::AudioProcessor> (createPluginFilter()));
}

BENCHMARK (BM_FurtherInstance)->Unit (benchmark::kMillisecond);

// The host state both ways. Both hold the processor's callback lock, which the audio callback also takes in
// our CLAP layer, so this is the longest the audio thread can wait on the message thread.
void BM_StateRoundTrip (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    KrevoAudioProcessor processor;
    juce::MemoryBlock block;

    for (auto _ : state)
    {
        processor.getStateInformation (block);
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }
}

BENCHMARK (BM_StateRoundTrip)->Unit (benchmark::kMicrosecond);

// A host's text_to_value on a run of digits (the argument is its length) for the resonance parameter, as our CLAP
// layer calls it: the host's bytes made into a string, then read as a value on the host's main thread.
void BM_TypedParameterText (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    KrevoAudioProcessor processor;
    const std::string text = std::string (static_cast<size_t> (state.range (0)), '0') + "29%";

    for (auto _ : state)
        benchmark::DoNotOptimize (
            processor.getParameters()[26]->getValueForText (juce::String::fromUTF8 (text.c_str())));
}

BENCHMARK (BM_TypedParameterText)->Arg (10000)->Arg (30000)->Arg (100000)->Unit (benchmark::kMillisecond);

// How long the audio thread waits for the callback lock (which our CLAP layer takes around every block) while
// another thread saves and loads the state and rebuilds the sounds without pause: "max_wait_us" is the worst case.
void BM_CallbackLockWait (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    KrevoAudioProcessor processor;
    std::atomic<bool> stop { false };

    std::thread messageThread ([&]
    {
        for (int round = 0; ! stop; ++round)
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
            if (round % 10 == 0)
                processor.buildSounds();
        }
    });

    double longest = 0.0;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        {
            const juce::ScopedLock lock (processor.getCallbackLock());
        }
        longest = std::max (longest, std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count());
        std::this_thread::sleep_for (std::chrono::microseconds (50));
    }

    stop = true;
    messageThread.join();
    state.counters["max_wait_us"] = longest;
}

BENCHMARK (BM_CallbackLockWait)->Iterations (20000)->Unit (benchmark::kMicrosecond);

// Decoding the 60 embedded samples, which the first instance of a process pays.
void BM_DecodeSampleBanks (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (krevo::SampleBanks::get());
}

BENCHMARK (BM_DecodeSampleBanks)->Unit (benchmark::kMillisecond);
} // namespace
