// The sequencer's timing through the processor, driven as a host drives it: at every block size, rate, tempo and
// start, each step's notes go out exactly once, at the first sample at or after the step's boundary. The expected
// onsets come from the host's timeline alone (its positions, tempos and keys), never from the clock.
#include "core/KrevoAudioProcessor.h"

#include "core/OrvaneParameter.h"
#include "tests/support/FakePlayHead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{
struct Rate
{
    const char* name;
    int index;
    bool triplet;
    double barFraction; // exact, as the musician means it
};

// the tempo menu's rates
constexpr Rate rates[] { { "R1", 0, false, 1.0 },         { "R2", 1, false, 0.5 },
                         { "R4", 2, false, 0.25 },        { "R8", 3, false, 0.125 },
                         { "R16", 4, false, 1.0 / 16.0 }, { "R32", 5, false, 1.0 / 32.0 },
                         { "R2T", 1, true, 1.0 / 3.0 },   { "R4T", 2, true, 1.0 / 6.0 },
                         { "R8T", 3, true, 1.0 / 12.0 },  { "R16T", 4, true, 1.0 / 24.0 },
                         { "R32T", 5, true, 1.0 / 48.0 } };
constexpr int numRates = static_cast<int> (std::size (rates));
constexpr double tempos[] { 5.0, 10.0, 60.0, 120.0, 240.0, 999.0 };
constexpr int randomBlocks = 0;
constexpr int blockSizes[] { 1, 7, 64, 512, 4096, 8192, randomBlocks };
constexpr int maxBlock = 8192;
constexpr int startKey = 72;
constexpr int stopKey = 74;

enum class Start
{
    atZero,
    midStep, // the transport starts at quarter 0.49
    countInAfterPlayback, // playback at quarter 40, a stop, then a count-in from quarter -1
    loopJumpBack, // a loop of three and a half steps, three times round
    tempoChange, // the tempo changes half way
    keyWithReset, // free runs by the start key, "Reset at every start" on: run, stop, run
    keyWithoutReset, // the same with it off: run, stop, re-activation, run, stop, run (which goes on from the stop)
    farIntoTheSong, // the transport starts at quarter 40000, bar 10,000
    shortLoop, // a loop of two steps, ten times round: at larger blocks shorter than a block
    smallJumpBack, // a relocation from just after a boundary to just before it
    unreachedStep, // a start a hair short of a whole sample into step 0, and a stop where step 1 would begin
    keysInOneStretch, // "Reset at every start" on: start, stop and start again within a step
    ninePairsOfKeys // nine short runs with the option off, which add up to less than a step
};
constexpr const char* startNames[] { "AtZero",    "MidStep",          "CountIn",        "LoopBack",  "TempoChange",
                                     "KeyReset",  "KeyNoReset",       "FarIntoTheSong", "ShortLoop", "SmallJumpBack",
                                     "Unreached", "KeysInOneStretch", "NinePairs" };

struct TimingCase
{
    Start start;
    int blockSize;
    Rate rate;
    double bpm;
    double sampleRate;
    const char* prefix = "";
};

std::string nameOf (const TimingCase& c)
{
    return std::string (c.prefix) + startNames[static_cast<int> (c.start)] + "_"
           + (c.blockSize == randomBlocks ? std::string ("RandomBlocks") : "Blocks" + std::to_string (c.blockSize))
           + "_" + c.rate.name + "_" + std::to_string (static_cast<int> (c.bpm)) + "bpm_"
           + std::to_string (static_cast<int> (c.sampleRate));
}

/** A start or stop key at a sample of its stretch. */
struct Key
{
    std::int64_t sample;
    int note;
};

/** One stretch of the host's timeline. The host ends a block where a stretch ends (as it splits a block at a loop
    end), so keys and jumps fall on the stretch's own samples. */
struct Stretch
{
    bool playing;
    double startQuarters; // where the transport stands at the stretch's first sample (when playing)
    double bpm;
    std::int64_t lengthSamples;
    std::vector<Key> keys = {}; // in time order
    bool activate = false; // the host re-activates the instance before the stretch
};

bool keyMode (Start start)
{
    return start == Start::keyWithReset || start == Start::keyWithoutReset || start == Start::keysInOneStretch
           || start == Start::ninePairsOfKeys;
}

bool resetsAtEveryStart (Start start)
{
    return start != Start::keyWithoutReset && start != Start::ninePairsOfKeys;
}

double samplesPerStep (const TimingCase& c, double bpm)
{
    return c.sampleRate * 60.0 / bpm * 4.0 * c.rate.barFraction;
}

/** Long enough for a handful of steps, short enough for the smallest blocks to stay quick. */
std::int64_t runLength (const TimingCase& c)
{
    const auto capSeconds = c.blockSize == 1 ? 0.5 : (c.blockSize == 7 ? 2.0 : 20.0);
    const auto wanted = std::clamp (9.0 * samplesPerStep (c, c.bpm), 0.2 * c.sampleRate, capSeconds * c.sampleRate);
    return static_cast<std::int64_t> (wanted);
}

std::vector<Stretch> timelineOf (const TimingCase& c)
{
    const auto length = runLength (c);
    const auto quartersPerSample = c.bpm / 60.0 / c.sampleRate;
    const auto pause = static_cast<std::int64_t> (0.2 * c.sampleRate);
    const auto key = length / 3 + 17;
    const auto stop = pause / 3 + 5; // within a block at most block sizes: a stop acts at its own sample
    const auto step = samplesPerStep (c, c.bpm);

    switch (c.start)
    {
        case Start::atZero: return { { true, 0.0, c.bpm, length } };
        case Start::midStep: return { { true, 0.49, c.bpm, length } };
        case Start::countInAfterPlayback:
            return { { true, 40.0, c.bpm, length / 2 },
                     { false, 40.0 + static_cast<double> (length / 2) * quartersPerSample, c.bpm, pause },
                     { true, -1.0, c.bpm, static_cast<std::int64_t> (1.0 / quartersPerSample) + length } };
        case Start::loopJumpBack:
        {
            const auto loopQuarters = 3.5 * 4.0 * c.rate.barFraction;
            const auto loopSamples = static_cast<std::int64_t> (std::round (loopQuarters / quartersPerSample));
            return { { true, 0.0, c.bpm, loopSamples },
                     { true, 0.0, c.bpm, loopSamples },
                     { true, 0.0, c.bpm, loopSamples } };
        }
        case Start::tempoChange:
        {
            const auto newBpm = c.bpm < 999.0 ? c.bpm * 1.5 : c.bpm / 2.0;
            return { { true, 0.0, c.bpm, length / 2 }, { true, (length / 2) * quartersPerSample, newBpm, length } };
        }
        case Start::keyWithReset:
            return { { false, 0.0, c.bpm, length, { { key, startKey } } },
                     { false, 0.0, c.bpm, pause, { { stop, stopKey } } },
                     { false, 0.0, c.bpm, length, { { key + 101, startKey } } } };
        case Start::keyWithoutReset:
            return { { false, 0.0, c.bpm, length, { { key, startKey } } },
                     { false, 0.0, c.bpm, pause, { { stop, stopKey } } },
                     { false, 0.0, c.bpm, length, { { key + 101, startKey } }, true },
                     { false, 0.0, c.bpm, pause, { { stop + 1, stopKey } } },
                     { false, 0.0, c.bpm, length, { { 5, startKey } } } };
        case Start::farIntoTheSong: return { { true, 40000.0, c.bpm, length } };
        case Start::shortLoop:
        {
            const auto loopSamples = static_cast<std::int64_t> (std::round (2.0 * step));
            const auto times = std::clamp<std::int64_t> (length / loopSamples, 3, 10);
            return std::vector<Stretch> (static_cast<size_t> (times), Stretch { true, 0.0, c.bpm, loopSamples });
        }
        case Start::smallJumpBack:
        {
            // 200 samples either side of a boundary, or a quarter step when steps are short
            const auto boundary = std::clamp (std::floor (static_cast<double> (length) / step), 1.0, 13.0) * step;
            const auto jumpAt = static_cast<std::int64_t> (std::round (boundary + std::min (200.0, step / 4.0)));
            const auto landAt = static_cast<double> (jumpAt) - 2.0 * std::min (200.0, step / 4.0);
            return { { true, 0.0, c.bpm, jumpAt }, { true, landAt * quartersPerSample, c.bpm, length } };
        }
        case Start::unreachedStep:
        {
            // 0.9996 samples into step 0 when the step is a whole number of samples: its last sample before step 1
            // stands 0.0004 samples short of the boundary, at which the host stops
            const auto into = std::fmod (step - std::floor (step) + 0.9996, 1.0);
            const auto untilStepOne = static_cast<std::int64_t> (std::ceil (step - into));
            return { { true, into * quartersPerSample, c.bpm, untilStepOne }, { false, 0.0, c.bpm, pause } };
        }
        case Start::keysInOneStretch:
        {
            const auto stopAt = std::max<std::int64_t> (1, static_cast<std::int64_t> (0.58 * step));
            const auto restartAt = stopAt + std::max<std::int64_t> (1, static_cast<std::int64_t> (0.025 * step));
            return { { false, 0.0, c.bpm, length, { { 0, startKey }, { stopAt, stopKey }, { restartAt, startKey } } } };
        }
        case Start::ninePairsOfKeys:
        {
            // runs a twelfth of a step long, two and a half steps apart: nine fit in the largest block at short steps
            const auto run = std::max<std::int64_t> (1, static_cast<std::int64_t> (step / 12.0));
            const auto apart = static_cast<std::int64_t> (2.5 * step);
            Stretch stretch { false, 0.0, c.bpm, std::max (length, 100 + 9 * apart) };
            for (std::int64_t pair = 0; pair < 9; ++pair)
                stretch.keys.insert (stretch.keys.end(),
                                     { { 100 + apart * pair, startKey }, { 100 + apart * pair + run, stopKey } });
            return { stretch };
        }
    }
    return {};
}

/** The onsets the host's timeline asks for: synced stretches from their positions, free runs from their keys.
    Nothing plays from the first sample the host reports stopped, nor from a stop key's sample. */
std::vector<std::int64_t> expectedOnsets (const TimingCase& c, const std::vector<Stretch>& timeline)
{
    std::vector<std::int64_t> onsets;
    std::int64_t first = 0;
    auto previousEnd = std::numeric_limits<double>::quiet_NaN(); // position after the last synced stretch
    auto freeRunPlace = 0.0; // samples the clock has counted in free runs since its last rewind
    std::int64_t freeRunFrom = -1; // where the free run going on started, or -1
    auto freeRunStep = 0.0;

    // the free run going on ends at sample `end`: its steps before it sound, and the clock keeps its place
    const auto endFreeRun = [&] (std::int64_t end)
    {
        if (freeRunFrom < 0)
            return;

        const auto runSamples = static_cast<double> (end - freeRunFrom);
        for (auto k = std::ceil (freeRunPlace / freeRunStep - 1.0e-9); k * freeRunStep - freeRunPlace < runSamples;
             k += 1.0)
            onsets.push_back (freeRunFrom
                              + static_cast<std::int64_t> (std::ceil (k * freeRunStep - freeRunPlace - 1.0e-6)));

        freeRunPlace += runSamples;
        freeRunFrom = -1;
    };

    for (const auto& stretch : timeline)
    {
        const auto stepQuarters = 4.0 * c.rate.barFraction;
        const auto quartersPerSample = stretch.bpm / 60.0 / c.sampleRate;

        if (stretch.playing)
        {
            const auto p0 = stretch.startQuarters;
            const auto p1 = p0 + static_cast<double> (stretch.lengthSamples) * quartersPerSample;
            const auto steps0 = p0 / stepQuarters;
            const auto startsARun = ! (p0 == previousEnd);

            // a run that starts inside a step plays that step at once
            if (startsARun && p0 >= 0.0 && steps0 - std::floor (steps0) > 1.0e-9)
                onsets.push_back (first);

            for (auto k = std::max (0.0, std::ceil (steps0 - 1.0e-9)); k * stepQuarters < p1; k += 1.0)
            {
                const auto onset =
                    static_cast<std::int64_t> (std::ceil ((k * stepQuarters - p0) / quartersPerSample - 1.0e-6));
                // far into the song p1 carries a rounding error: a boundary on the stretch's end is not in it
                if (onset < stretch.lengthSamples)
                    onsets.push_back (first + onset);
            }

            previousEnd = p1;
        }
        else
        {
            previousEnd = std::numeric_limits<double>::quiet_NaN();

            if (stretch.activate)
                freeRunPlace = 0.0;

            for (const auto& key : stretch.keys)
            {
                if (key.note == startKey && freeRunFrom < 0)
                {
                    if (resetsAtEveryStart (c.start))
                        freeRunPlace = 0.0;
                    freeRunFrom = first + key.sample;
                    freeRunStep = samplesPerStep (c, stretch.bpm);
                }

                if (key.note == stopKey)
                    endFreeRun (first + key.sample);
            }
        }

        first += stretch.lengthSamples;
    }

    endFreeRun (first);
    return onsets;
}

class StepTiming : public ::testing::TestWithParam<TimingCase>
{
};

TEST_P (StepTiming, EveryStepSoundsOnceAtItsBoundary)
{
    const auto& c = GetParam();
    const auto timeline = timelineOf (c);

    KrevoAudioProcessor processor;
    krevo::test::FakePlayHead head;
    processor.setPlayHead (&head);
    processor.currentRate = c.rate.index;
    processor.stepperTriplet = c.rate.triplet;
    processor.startWithKey = keyMode (c.start);
    processor.startNote = startKey;
    processor.stopNote = stopKey;
    processor.arpReset = resetsAtEveryStart (c.start);
    processor.parameters[krevo::ParameterIndex::bypass]->setValueNotifyingHost (
        1.0f); // the clock runs, nothing renders

    for (int track = 0; track < KrevoAudioProcessor::numTracks; ++track)
        for (int step = 0; step < KrevoAudioProcessor::numSteps; ++step)
            processor.arpeggiator.steps[track][step] = track == 0;

    const auto kick = processor.arpeggiator.notes[0].load();
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    processor.prepareToPlay (c.sampleRate, maxBlock);

    juce::AudioBuffer<float> buffer (2, maxBlock);
    juce::Random random (static_cast<juce::int64> (c.blockSize + 1000 * static_cast<int> (c.start)));
    std::vector<std::int64_t> onsets;
    std::int64_t first = 0;

    for (const auto& stretch : timeline)
    {
        if (stretch.activate)
            processor.prepareToPlay (c.sampleRate, maxBlock);

        for (std::int64_t done = 0; done < stretch.lengthSamples;)
        {
            const auto wanted = c.blockSize == randomBlocks ? 1 + random.nextInt (maxBlock) : c.blockSize;
            const auto n = static_cast<int> (std::min<std::int64_t> (wanted, stretch.lengthSamples - done));

            head.playing = stretch.playing;
            head.bpm = stretch.bpm;
            head.ppq = stretch.startQuarters
                       + (stretch.playing ? static_cast<double> (done) / c.sampleRate * stretch.bpm / 60.0 : 0.0);

            midi.clear();
            for (const auto& key : stretch.keys)
                if (key.sample >= done && key.sample < done + n)
                    midi.addEvent (juce::MidiMessage::noteOn (1, key.note, static_cast<juce::uint8> (100)),
                                   static_cast<int> (key.sample - done));

            buffer.setSize (2, n, false, false, true);
            processor.processBlock (buffer, midi);

            for (const auto metadata : processor.getClockNotes())
                if (const auto message = metadata.getMessage(); message.isNoteOn() && message.getNoteNumber() == kick)
                    onsets.push_back (first + done + metadata.samplePosition);

            done += n;
        }

        first += stretch.lengthSamples;
    }

    // each step exactly once, within a sample of its boundary (the host's positions are rounded to its grid)
    const auto expected = expectedOnsets (c, timeline);
    ASSERT_FALSE (expected.empty());
    ASSERT_EQ (onsets.size(), expected.size())
        << "first onsets: "
        << ::testing::PrintToString (std::vector<std::int64_t> (
               onsets.begin(),
               onsets.begin() + std::min<std::ptrdiff_t> (12, static_cast<std::ptrdiff_t> (onsets.size()))))
        << " expected: "
        << ::testing::PrintToString (std::vector<std::int64_t> (
               expected.begin(),
               expected.begin() + std::min<std::ptrdiff_t> (12, static_cast<std::ptrdiff_t> (expected.size()))));
    for (size_t k = 0; k < expected.size(); ++k)
        ASSERT_NEAR (static_cast<double> (onsets[k]), static_cast<double> (expected[k]), 1.0) << "onset " << k;
}

/** The whole cross product would take minutes; every start meets every block size, and the rates and tempos
    rotate through the rows so each appears several times. The smallest blocks get fast tempos and short steps. */
std::vector<TimingCase> timingCases()
{
    std::vector<TimingCase> cases;
    constexpr int numStarts = static_cast<int> (std::size (startNames));
    constexpr int numBlockSizes = static_cast<int> (std::size (blockSizes));

    for (int s = 0; s < numStarts; ++s)
    {
        for (int b = 0; b < numBlockSizes; ++b)
        {
            const auto row = s * numBlockSizes + b;
            const auto blockSize = blockSizes[b];
            auto rate = rates[(7 * s + 4 * b) % numRates];
            auto bpm = tempos[(s + b) % 6];

            if (blockSize == 1 || blockSize == 7)
            {
                rate = rates[row % 2 == 0 ? 5 : 10 - (row % 3)]; // 1/32, or a triplet of 1/8 to 1/32
                bpm = tempos[4 + row % 2]; // 240 or 999
            }

            cases.push_back ({ static_cast<Start> (s), blockSize, rate, bpm, row % 2 == 0 ? 48000.0 : 44100.0 });
        }
    }

    // the situations the fault was measured in
    for (const auto& measured : { TimingCase { Start::atZero, 8192, rates[3], 240.0, 48000.0 },
                                  TimingCase { Start::atZero, 4096, rates[5], 120.0, 48000.0 },
                                  TimingCase { Start::midStep, 512, rates[3], 120.0, 44100.0 },
                                  TimingCase { Start::countInAfterPlayback, 512, rates[3], 120.0, 48000.0 },
                                  TimingCase { Start::keyWithoutReset, 512, rates[4], 120.0, 48000.0 },
                                  TimingCase { Start::atZero, 4096, rates[4], 5.0, 48000.0 },
                                  TimingCase { Start::atZero, 4096, rates[4], 9.0, 48000.0 },
                                  TimingCase { Start::farIntoTheSong, 512, rates[10], 120.0, 48000.0 },
                                  TimingCase { Start::farIntoTheSong, 512, rates[10], 10.0, 48000.0 },
                                  TimingCase { Start::shortLoop, 8192, rates[5], 120.0, 48000.0 },
                                  TimingCase { Start::smallJumpBack, 4096, rates[5], 120.0, 48000.0 },
                                  TimingCase { Start::unreachedStep, 8192, rates[5], 120.0, 48000.0 },
                                  TimingCase { Start::keysInOneStretch, 8192, rates[3], 120.0, 48000.0 },
                                  TimingCase { Start::ninePairsOfKeys, 8192, rates[5], 999.0, 48000.0 } })
    {
        cases.push_back (measured);
        cases.back().prefix = "Measured";
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P (HostTimelines, StepTiming, ::testing::ValuesIn (timingCases()),
                          [] (const auto& info) { return nameOf (info.param); });
} // namespace
