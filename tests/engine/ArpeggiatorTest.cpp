/*
 * Drives the Arpeggiator's step clock block by block, as the audio callback would, and reads back
 * the note on and off events it writes. The ClockAt120 fixture sets 120 bpm, 1/16 steps and 44.1
 * kHz, which gives 5512.5 samples per step. It injects a seed source that counts its calls, so a
 * test can see when the clock draws a new seed. Free-running tests call generate alone. Synced
 * tests use playHostBlock, which calls syncToPosition with the host's quarter-note position before
 * generating. Other tests cover clamped counts and timing, redraws of flagged tracks, note-off
 * bookkeeping, allocation-free generation and editor writes from another thread.
 */
#include "engine/Arpeggiator.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/AllocationCounter.h"

namespace
{
struct Event
{
    int position;
    bool on;
    int note;

    // All three fields must match, so whole event lists compare exactly, order included.
    bool operator== (const Event& other) const
    {
        return position == other.position && on == other.on && note == other.note;
    }
};

std::ostream& operator<< (std::ostream& out, const Event& e)
{
    return out << (e.on ? "on " : "off ") << e.note << " @" << e.position;
}

// Keeps note ons and offs only, in buffer order, with block-relative sample positions; other
// messages are dropped.
std::vector<Event> eventsOf (const juce::MidiBuffer& midi)
{
    std::vector<Event> events;
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        if (message.isNoteOnOrOff())
            events.push_back ({ metadata.samplePosition, message.isNoteOn(), message.getNoteNumber() });
    }
    return events;
}

std::vector<int> noteOnPositions (const juce::MidiBuffer& midi)
{
    std::vector<int> positions;
    for (const auto& e : eventsOf (midi))
        if (e.on)
            positions.push_back (e.position);
    return positions;
}

/** The clock as the processor drives it at 120 bpm, 1/16 steps, 44.1 kHz, with deterministic re-draw seeds. */
class ClockAt120 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The seed source returns 1, 2, 3, and so on, so seedCalls counts the seeds the clock has
        // drawn.
        arp.setSeedSource ([this] { return static_cast<juce::int64> (++seedCalls); });
        arp.setTiming (120.0, 0.0625, 44100.0);
        arp.running = true;
        arp.reset();
        // Reserves room up front so adding events later does not have to grow the buffer, which
        // matters for GeneratingAllocatesNothing.
        midi.ensureSize (8192);
    }

    const juce::MidiBuffer& generate (int numSamples)
    {
        // Clearing first means the returned buffer holds this block's events only.
        midi.clear();
        arp.generateMidi (midi, numSamples);
        return midi;
    }

    /** One synced block: what the audio callback does while the host plays. */
    const juce::MidiBuffer& playHostBlock (double ppq, int numSamples)
    {
        arp.running = true;
        arp.syncToPosition (ppq);
        return generate (numSamples);
    }

    // At 120 bpm a quarter note lasts half a second, 22050 samples: ppqAfter (22050) is 1.0.
    static double ppqAfter (int samples) { return samples / 22050.0; }   // 120 bpm at 44.1 kHz

    Arpeggiator arp;
    juce::MidiBuffer midi;
    int seedCalls = 0;
};

/** The first sample at or after each of the first `count` step boundaries of a grid that starts at sample 0. */
std::vector<int> gridOnsets (double samplesPerStep, int count)
{
    std::vector<int> onsets;
    for (int k = 0; k < count; ++k)
        onsets.push_back (static_cast<int> (std::ceil (k * samplesPerStep)));
    return onsets;
}
} // namespace

TEST_F (ClockAt120, FirstBlockAfterResetPlaysAtOnceAndReleasesAtHalfStep)
{
    // 120 bpm is 0.5 s a quarter; a 1/16 step is a quarter of that, 0.125 s, and 0.125 × 44100 is
    // 5512.5.
    ASSERT_EQ (arp.getSamplesPerStep(), 5512.5);
    arp.steps[0][0] = true;

    // the gate closes at the first sample at or after 2756.25
    EXPECT_EQ (eventsOf (generate (4096)), (std::vector<Event> { { 0, true, 60 }, { 2757, false, 60 } }));
}

TEST_F (ClockAt120, FreeClockPlaysEachStepAtItsBoundary)
{
    for (int s = 0; s < Arpeggiator::maxSteps; ++s)
        arp.steps[1][s] = true;

    // 17000 samples reach the boundaries 0, 5513, 11025 and 16538, so exactly four onsets.
    EXPECT_EQ (noteOnPositions (generate (17000)), gridOnsets (5512.5, 4));
}

TEST_F (ClockAt120, FreeClockKeepsTheGridAcrossBlocksOfAnySize)
{
    for (int s = 0; s < Arpeggiator::maxSteps; ++s)
        arp.steps[1][s] = true;

    juce::Random random (7);
    std::vector<int> onsets;
    for (int start = 0; start < 200000;)
    {
        const auto length = 1 + random.nextInt (9000);
        for (const auto p : noteOnPositions (generate (length)))
            onsets.push_back (start + p);
        start += length;
    }

    // The clock carries its fractional phase across blocks, so random lengths of 1 to 9000 samples
    // still land on the continuous grid. That gives ceil (200000 / 5512.5) = 37 onsets.
    EXPECT_EQ (onsets, gridOnsets (5512.5, static_cast<int> (std::ceil (200000 / 5512.5))));
}

TEST_F (ClockAt120, StepCountIsClampedWhereItIsSet)
{
    struct Case { int requested; int stored; };
    for (const auto& c : { Case { 12, 12 }, Case { 0, 1 }, Case { -5, 1 }, Case { 33, 32 },
                           Case { std::numeric_limits<int>::min(), 1 }, Case { std::numeric_limits<int>::max(), 32 } })
    {
        SCOPED_TRACE (c.requested);
        // Assigning numSteps clamps the value to 1 to 32 at once, int extremes included.
        arp.numSteps = c.requested;
        EXPECT_EQ (static_cast<int> (arp.numSteps), c.stored);
    }
}

TEST_F (ClockAt120, InsaneTimingIsClampedToSaneStepLengths)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    struct Case { const char* name; double bpm; double fraction; double rate; double samplesPerStep; };
    // Cases run in order on one clock, so a case that keeps a previous value sees the case before
    // it. A tempo that is zero, negative, NaN or infinite gives 5512.5, as 120 bpm does. Host
    // tempos are taken as given: 5 bpm at 1/16 gives 132300, and 1500 bpm at 1/8 and 48 kHz gives
    // 960. A zero rate gives 11025 for 120 bpm eighths, as at 44.1 kHz.
    for (const auto& c :
         { Case { "Normal", 120.0, 0.0625, 44100.0, 5512.5 }, Case { "ZeroTempo", 0.0, 0.0625, 44100.0, 5512.5 },
           Case { "NegativeTempo", -90.0, 0.0625, 44100.0, 5512.5 }, Case { "NaNTempo", nan, 0.0625, 44100.0, 5512.5 },
           Case { "InfiniteTempo", inf, 0.0625, 44100.0, 5512.5 },
           Case { "SlowHostTempoAsGiven", 5.0, 0.0625, 44100.0, 132300.0 },
           Case { "FastHostTempoAsGiven", 1500.0, 0.125, 48000.0, 960.0 },
           Case { "AbsurdTempo", 1.0e12, 0.0625, 44100.0, Arpeggiator::minSamplesPerStep },
           Case { "CrawlingTempo", 1.0e-9, 0.0625, 44100.0, 6.615e14 },
           Case { "TinyTempo", 1.0e-300, 0.0625, 44100.0, Arpeggiator::maxSamplesPerStep },
           Case { "NaNFractionKeepsPrevious", 120.0, nan, 44100.0, 5512.5 },
           Case { "ZeroRate", 120.0, 0.125, 0.0, 11025.0 } })
    {
        SCOPED_TRACE (c.name);
        arp.setTiming (c.bpm, c.fraction, c.rate);
        EXPECT_DOUBLE_EQ (arp.getSamplesPerStep(), c.samplesPerStep);
        EXPECT_TRUE (std::isfinite (arp.getPhase()));
    }
}

TEST_F (ClockAt120, AbsurdTempoCannotFloodTheBuffer)
{
    for (int t = 0; t < Arpeggiator::numTracks; ++t)
        for (int s = 0; s < Arpeggiator::maxSteps; ++s)
            arp.steps[t][s] = true;

    arp.setTiming (1.0e300, Arpeggiator::minBarFraction, 8000.0);
    // Bound: the steps that fit in the block plus two partial ones, each with an on and an off, on
    // every track.
    const auto stepsPerBlock = 4096.0 / arp.getSamplesPerStep() + 2.0;
    EXPECT_LE (static_cast<double> (eventsOf (generate (4096)).size()), stepsPerBlock * 2 * Arpeggiator::numTracks);
}

TEST_F (ClockAt120, ShorterCountNeverPlaysOrRedrawsTheStepsBeyondIt)
{
    // Only steps 12 and above are on, so track 0's note 60 must never sound. Track 1's steps there
    // must survive its redraws.
    arp.numSteps = 12;
    for (int s = 12; s < Arpeggiator::maxSteps; ++s)
    {
        arp.steps[0][s] = true;
        arp.steps[1][s] = true;
    }
    arp.randomizeEveryCycle[1] = true;

    int highestStep = 0;
    for (int block = 0; block < 40; ++block)
    {
        for (const auto& e : eventsOf (generate (5000)))
            EXPECT_NE (e.note, 60);
        highestStep = std::max (highestStep, arp.currentStep.load());
    }

    // 40 blocks of 5000 samples span about 36 steps, enough for several cycles of 12, yet the step
    // never passes 11.
    EXPECT_EQ (highestStep, 11);
    for (int s = 12; s < Arpeggiator::maxSteps; ++s)
        EXPECT_TRUE (arp.steps[1][s]) << "step " << s;
}

TEST_F (ClockAt120, LoweringTheCountBelowThePlayingStepWraps)
{
    for (int s = 0; s < Arpeggiator::maxSteps; ++s)
        arp.steps[0][s] = true;

    // 110340 samples is past step 20's boundary at 110250 and short of step 21's at 115762.5.
    generate (5512 * 20 + 100);
    ASSERT_EQ (arp.currentStep.load(), 20);

    arp.numSteps = 8;
    // This block crosses 115762.5; with a count of 8 the clock wraps to step 0 instead of going to
    // step 21.
    generate (5600);
    EXPECT_EQ (arp.currentStep.load(), 0);
    generate (5600 * 10);
    EXPECT_LT (arp.currentStep.load(), 8);
}

struct StartCase
{
    const char* name;
    int numSteps;
    bool resetBeforeStart;
};

class ClockStartsWithTheHost : public ClockAt120, public ::testing::WithParamInterface<StartCase>
{
};

// An earlier run has already played and released step 0. The host then starts again at 0, with or
// without a reset, and that first downbeat must still sound at sample 0.
TEST_P (ClockStartsWithTheHost, FirstDownbeatSounds)
{
    const auto& c = GetParam();
    arp.numSteps = c.numSteps;
    arp.steps[0][0] = true;

    // an earlier run that stopped on step 0
    playHostBlock (0.0, 512);
    // Releases what is still sounding at sample 0, as a stop does.
    arp.releaseSoundingNotes (midi, 0);
    arp.running = false;

    if (c.resetBeforeStart)
        arp.reset();

    const auto& first = playHostBlock (0.0, 512);
    ASSERT_FALSE (noteOnPositions (first).empty());
    EXPECT_EQ (noteOnPositions (first).front(), 0);
}

INSTANTIATE_TEST_SUITE_P (Sync, ClockStartsWithTheHost,
                          ::testing::Values (StartCase { "Reset32Steps", 32, true }, StartCase { "Reset1Step", 1, true },
                                             StartCase { "NoReset32Steps", 32, false }, StartCase { "NoReset1Step", 1, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (ClockAt120, SyncedPlaybackFollowsTheHostAcrossBlocks)
{
    // Every fourth step is on, one per quarter note, so onsets fall 22050 samples apart.
    for (int s = 0; s < Arpeggiator::maxSteps; s += 4)
        arp.steps[0][s] = true;

    std::vector<int> onsets;
    // The last block starts at 44032 and holds sample 44100.
    for (int start = 0; start < 44100; start += 512)
        for (const auto p : noteOnPositions (playHostBlock (ppqAfter (start), 512)))
            onsets.push_back (start + p);

    // a step every 5512.5 samples: steps 4 and 8 fall on samples 22050 and 44100
    EXPECT_EQ (onsets, (std::vector<int> { 0, 22050, 44100 }));
}

TEST_F (ClockAt120, PositionsOnAHostsBeatTimeGridStillPlayEachBoundaryOnItsSample)
{
    for (int s = 0; s < Arpeggiator::maxSteps; s += 4)
        arp.steps[0][s] = true;

    // CLAP hosts count beats in units of 1/2^31, so a block's position may fall a little short of its sample
    const auto onTheGrid = [] (double ppq) { return std::floor (ppq * 2147483648.0) / 2147483648.0; };

    std::vector<int> onsets;
    // Blocks of 4096 whose positions may read up to one tick early; each quarter note must still
    // sound on its exact sample.
    for (int start = 0; start < 88200; start += 4096)
        for (const auto p : noteOnPositions (playHostBlock (onTheGrid (ppqAfter (start)), 4096)))
            onsets.push_back (start + p);

    EXPECT_EQ (onsets, (std::vector<int> { 0, 22050, 44100, 66150, 88200 }));
}

TEST_F (ClockAt120, JumpBackRestartsStepZeroWithARedraw)
{
    arp.steps[0][0] = true;
    // Plays well into the song, then the host moves back to position 0.
    playHostBlock (12.0, 512);   // bar 3
    const auto seedsBefore = seedCalls;

    const auto& jumped = playHostBlock (0.0, 512);
    EXPECT_EQ (arp.currentStep.load(), 0);
    // A jump back redraws once, so exactly one more seed is taken.
    EXPECT_EQ (seedCalls, seedsBefore + 1);
    ASSERT_FALSE (noteOnPositions (jumped).empty());
    EXPECT_EQ (noteOnPositions (jumped).front(), 0);
}

TEST_F (ClockAt120, PreRollWaitsOnTheLastStepUntilPositionZero)
{
    arp.steps[0][0] = true;
    // At -1 nothing sounds and the clock waits on step 31, so the next boundary it crosses is step
    // 0.
    EXPECT_TRUE (playHostBlock (-1.0, 4096).isEmpty());
    EXPECT_EQ (arp.currentStep.load(), 31);

    // 0.1 quarter note before the start is 2205 samples
    EXPECT_EQ (noteOnPositions (playHostBlock (-0.1, 4096)), (std::vector<int> { 2205 }));
    EXPECT_EQ (arp.currentStep.load(), 0);
}

TEST_F (ClockAt120, CountInAfterEarlierPlaybackPlaysTheDownbeatOnce)
{
    arp.steps[0][0] = true;
    playHostBlock (40.0, 512); // earlier playback, far into the song
    arp.running = false;
    // The reset after an earlier run far into the song must not leave the downbeat played twice,
    // nor skipped.
    arp.reset();

    // a count-in from -1: step 0 is due 22050 samples later, inside the block starting at 21504
    std::vector<int> onsets;
    for (int start = 0; start < 44100; start += 512)
        for (const auto p : noteOnPositions (playHostBlock (ppqAfter (start) - 1.0, 512)))
            onsets.push_back (start + p);

    EXPECT_EQ (onsets, (std::vector<int> { 22050 }));
}

TEST_F (ClockAt120, HostPositionShortOfABoundaryTheClockCrossedRepeatsNothing)
{
    for (int s = 0; s < Arpeggiator::maxSteps; ++s)
        arp.steps[0][s] = true;

    // The clock crosses into step 1 at sample 5513 of the first block; the next block's position still reads a
    // little before that boundary, as a host's rounded position gives, or a tempo that fell within the block (the
    // host reports the lower tempo only with the next block, so the clock ran ahead of it).
    struct Row
    {
        const char* name;
        int firstBlock;
        double nextBpm;
        double nextPosition;
    };
    // Rounding: the next position reads 5512.4999 samples, short of the 5512.5 boundary the clock
    // already crossed at 5513. TempoFell: 110 bpm, with the position a hair before 5512 samples.
    // Neither may replay step 1.
    const Row rows[] { { "Rounding", 5514, 120.0, ppqAfter (5512) + 0.4999 / 22050.0 },
                       { "TempoFell", 6000, 110.0, ppqAfter (5512) - 1.0e-6 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // Each row starts from 120 bpm and a reset, so its first block plays steps 0 and 1.
        arp.setTiming (120.0, 0.0625, 44100.0);
        arp.reset();
        EXPECT_EQ (noteOnPositions (playHostBlock (0.0, row.firstBlock)), (std::vector<int> { 0, 5513 }));

        arp.setTiming (row.nextBpm, 0.0625, 44100.0);
        EXPECT_TRUE (noteOnPositions (playHostBlock (row.nextPosition, 512)).empty());
        EXPECT_EQ (arp.currentStep.load(), 1);
    }

    // and the clock still meets the next boundary at its sample
    arp.setTiming (120.0, 0.0625, 44100.0);
    std::vector<int> onsets;
    // With true positions resumed at 6512, the next boundary, step 2, falls on 11025.
    for (int start = 6512; start < 12000; start += 512)
        for (const auto p : noteOnPositions (playHostBlock (ppqAfter (start), 512)))
            onsets.push_back (start + p);
    EXPECT_EQ (onsets, (std::vector<int> { 11025 }));
}

TEST_F (ClockAt120, AJumpBackPlaysEveryStepTheHostCrossesAgainAtAnyBlockSize)
{
    for (int s = 0; s < Arpeggiator::maxSteps; ++s)
        arp.steps[0][s] = true;

    // Steps of 5512.5 samples. A loop of two steps that the host wraps every 11025 samples, and a relocation
    // 400 samples back from 200 samples after a boundary: the host crosses that boundary again 200 samples later.
    // The host ends a block at a wrap or a jump, as it sends its transport there. A jump back into a step's middle
    // plays that step at once, as any run that starts there does.
    struct Jump
    {
        int atSample;
        int toSample; // where the host's position stands after it, in samples at 120 bpm
    };
    struct Row
    {
        const char* name;
        std::vector<Jump> jumps;
        int length;
        std::vector<int> expected;
    };
    std::vector<Jump> loop;
    std::vector<int> loopOnsets;
    // Each of eight wraps sends the host back to 0 after 11025 samples; each loop pass sounds at
    // its start and 5513 samples later.
    for (int wrap = 0; wrap < 8 * 11025; wrap += 11025)
    {
        loop.push_back ({ wrap + 11025, 0 });
        loopOnsets.insert (loopOnsets.end(), { wrap, wrap + 5513 });
    }
    const Row rows[] {
        { "TwoStepLoop", loop, 8 * 11025, loopOnsets },
        { "SmallRelocation", { { 22250, 21850 } }, 30000, { 0, 5513, 11025, 16538, 22050, 22250, 22450, 27963 } }
    };

    for (const auto& row : rows)
    {
        for (const int block : { 64, 512, 4096, 8192 })
        {
            SCOPED_TRACE (std::string (row.name) + " in blocks of " + std::to_string (block));
            arp.reset();

            std::vector<int> onsets;
            auto jump = row.jumps.begin();
            auto hostSample = 0;
            for (int start = 0; start < row.length;)
            {
                // A jump takes effect at the start of the block that begins where the host jumped.
                if (jump != row.jumps.end() && jump->atSample == start)
                    hostSample = (jump++)->toSample;

                auto length = std::min (block, row.length - start);
                // A block never runs past the next jump, as a host ends its block there.
                if (jump != row.jumps.end())
                    length = std::min (length, jump->atSample - start);

                for (const auto p : noteOnPositions (playHostBlock (ppqAfter (hostSample), length)))
                    onsets.push_back (start + p);

                start += length;
                hostSample += length;
            }

            EXPECT_EQ (onsets, row.expected);
        }
    }
}

TEST_F (ClockAt120, PositionsJitteringByLessThanASamplePlayEachStepOnce)
{
    for (int s = 0; s < Arpeggiator::maxSteps; ++s)
        arp.steps[0][s] = true;

    // one-sample blocks whose positions are 0.6 samples early and late in turn: every other one reads 0.2 samples
    // behind the one before, as a host's rounding or a ramp it sums its own way may give; that is no jump back
    std::vector<int> onsets;
    for (int start = 0; start < 12000; ++start)
    {
        const auto jitter = start % 2 == 0 ? 0.6 : -0.6;
        // One-sample blocks, each position 0.6 sample early or late in turn. The clock must not
        // treat the 0.2-sample step back as a jump that replays a step.
        if (! noteOnPositions (playHostBlock (ppqAfter (start) + ppqAfter (1) * jitter, 1)).empty())
            onsets.push_back (start);
    }

    ASSERT_EQ (onsets.size(), 3u) << ::testing::PrintToString (onsets);
    EXPECT_EQ (onsets[0], 0);
    EXPECT_NEAR (onsets[1], 5513, 1);
    EXPECT_NEAR (onsets[2], 11025, 1);
}

TEST_F (ClockAt120, ResetFromAnotherThreadWaitsForTheNextBlock)
{
    for (int s = 0; s < Arpeggiator::maxSteps; ++s)
        arp.steps[0][s] = true;

    generate (12000);
    // 12000 samples cross 0, 5513 and 11025, so step 2 is current.
    ASSERT_EQ (arp.currentStep.load(), 2);

    std::thread editor ([this] { arp.reset(); });
    editor.join();
    EXPECT_EQ (arp.currentStep.load(), 2); // the audio thread owns the step: nothing changes under it
    // The pending reset takes effect at this block's start: step 0 sounds at 0 and step 1 at 5513.
    EXPECT_EQ (noteOnPositions (generate (6000)), (std::vector<int> { 0, 5513 }));
    EXPECT_EQ (arp.currentStep.load(), 1);
}

TEST_F (ClockAt120, RunStartingWithinABlockCountsFromItsSample)
{
    for (int s = 0; s < Arpeggiator::maxSteps; ++s)
        arp.steps[0][s] = true;

    midi.clear();
    // The third argument starts the run at sample 3000, so step 1 falls at 3000 + 5512.5 = 8512.5,
    // that is 8513.
    arp.generateMidi (midi, 9000, 3000);
    EXPECT_EQ (noteOnPositions (midi), (std::vector<int> { 3000, 8513 }));
}

TEST_F (ClockAt120, RedrawChangesOnlyFlaggedTracksWithinTheCountAndFollowsItsSeed)
{
    arp.numSteps = 16;
    arp.randomizeEveryCycle[1] = true;
    arp.randomizeEveryCycle[3] = true;
    arp.steps[0][5] = true;
    arp.steps[1][20] = true;

    const auto drawWithSeed = [this] (juce::int64 seed)
    {
        // Fixing the seed and resetting means the next block's redraw of tracks 1 and 3 depends on
        // this seed alone.
        arp.setSeedSource ([seed] { return seed; });
        arp.reset();
        // Two samples are enough for the first block after a reset to redraw.
        generate (2);
        std::vector<bool> drawn;
        for (const int t : { 1, 3 })
            for (int s = 0; s < 16; ++s)
                drawn.push_back (arp.steps[t][s].load());
        return drawn;
    };

    const auto first = drawWithSeed (1234);
    EXPECT_EQ (drawWithSeed (1234), first); // the seed alone decides the draw
    EXPECT_NE (drawWithSeed (98765), first);
    EXPECT_TRUE (arp.steps[0][5]); // not flagged
    EXPECT_TRUE (arp.steps[1][20]); // beyond the count
}

TEST_F (ClockAt120, RedrawnStepsAreOnOneTimeInFour)
{
    arp.randomizeEveryCycle[2] = true;
    int on = 0, drawn = 0;
    for (int cycle = 0; cycle < 100; ++cycle)
    {
        arp.reset();
        generate (2);
        for (int s = 0; s < Arpeggiator::maxSteps; ++s, ++drawn)
            on += arp.steps[2][s] ? 1 : 0;
    }
    // 100 redraws of 32 steps are 3200 draws; the share that come up on must lie within 0.04 of a
    // quarter.
    EXPECT_NEAR (static_cast<double> (on) / drawn, 0.25, 0.04);
}

TEST_F (ClockAt120, RedrawSendsItsChangeMessageFromTheMessageThreadOnly)
{
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } listener;
    arp.addChangeListener (&listener);

    // The first block draws a seed even with no flagged track, but raises no flag.
    generate (2);   // no track flagged: reseeded, but nothing to tell
    EXPECT_EQ (seedCalls, 1);
    // sendPendingChangeMessage turns a raised flag into a broadcast, and dispatchPendingMessages
    // delivers it here synchronously.
    arp.sendPendingChangeMessage();
    arp.dispatchPendingMessages();
    EXPECT_EQ (listener.count, 0);

    arp.randomizeEveryCycle[4] = true;
    arp.reset();
    generate (2);
    EXPECT_EQ (listener.count, 0);   // the audio thread only raised a flag
    arp.sendPendingChangeMessage();
    arp.dispatchPendingMessages();
    EXPECT_EQ (listener.count, 1);

    arp.removeChangeListener (&listener);
}

TEST_F (ClockAt120, ResetReleasesTheNotesStillSounding)
{
    // Tracks 0 and 3 play notes 60 and 65.
    arp.steps[0][0] = true;
    arp.steps[3][0] = true;
    generate (100);
    ASSERT_TRUE (arp.isNoteSounding (0));

    arp.reset();
    // After a reset, the next block first turns off what was sounding, then plays step 0 again,
    // all at sample 0.
    EXPECT_EQ (eventsOf (generate (100)),
               (std::vector<Event> { { 0, false, 60 }, { 0, false, 65 }, { 0, true, 60 }, { 0, true, 65 } }));
}

TEST_F (ClockAt120, EveryNoteOnGetsItsNoteOffWhateverTheHostDoes)
{
    for (int t = 0; t < Arpeggiator::numTracks; ++t)
        for (int s = 0; s < Arpeggiator::maxSteps; s += t + 1)
            arp.steps[t][s] = true;

    juce::Random random (99);
    std::map<int, bool> sounding;
    double ppq = 0.0;
    for (int block = 0; block < 3000; ++block)
    {
        // One action in ten per block on average: reset, jump (sometimes to a negative position),
        // new count or new timing.
        const auto action = random.nextInt (40);
        if (action == 0)
            arp.reset();
        else if (action == 1)
            ppq = random.nextDouble() * 16.0 - 2.0;   // a jump, sometimes into the pre-roll
        else if (action == 2)
            arp.numSteps = 1 + random.nextInt (32);
        else if (action == 3)
            arp.setTiming (60.0 + random.nextInt (600), 0.03125 * (1 + random.nextInt (8)), 44100.0);

        const auto& events = playHostBlock (ppq, 256);
        ppq += 256.0 / 22050.0;
        for (const auto& e : eventsOf (events))
        {
            // The map reads false for an unseen note, so the first event per note must be an on.
            // After that, ons and offs must alternate.
            ASSERT_NE (sounding[e.note], e.on) << "block " << block << ": " << e;
            sounding[e.note] = e.on;
        }
    }

    midi.clear();
    // Whatever still sounds at the end must be released by releaseSoundingNotes.
    arp.releaseSoundingNotes (midi, 0);
    for (const auto& e : eventsOf (midi))
        sounding[e.note] = e.on;
    for (const auto& [note, on] : sounding)
        EXPECT_FALSE (on) << "note " << note;
}

TEST_F (ClockAt120, RunningClockReplacesHostMidi)
{
    midi.addEvent (juce::MidiMessage::noteOn (1, 72, 1.0f), 10);
    // While running, incoming MIDI is dropped and replaced by the clock's own, even for a block of
    // zero samples.
    arp.generateMidi (midi, 64);
    EXPECT_TRUE (midi.isEmpty());

    midi.addEvent (juce::MidiMessage::noteOn (1, 72, 1.0f), 10);
    arp.generateMidi (midi, 0);
    EXPECT_TRUE (midi.isEmpty());
}

TEST_F (ClockAt120, StoppedClockLeavesTheBufferAlone)
{
    arp.running = false;
    midi.addEvent (juce::MidiMessage::noteOn (1, 72, 1.0f), 10);
    arp.generateMidi (midi, 64);
    EXPECT_EQ (midi.getNumEvents(), 1);
}

TEST_F (ClockAt120, GeneratingAllocatesNothing)
{
    for (int t = 0; t < Arpeggiator::numTracks; ++t)
        for (int s = 0; s < Arpeggiator::maxSteps; ++s)
            arp.steps[t][s] = true;
    arp.randomizeEveryCycle[0] = true;
    // 400 bpm at 1/32 gives 826.875 samples per step, so every 1024-sample block crosses a
    // boundary, and track 0 redraws each cycle.
    arp.setTiming (400.0, 0.03125, 44100.0);

    // Allocations are counted from here, so the buffer and pattern set-up above do not count.
    const krevo::test::AllocationCounter counter;
    for (int block = 0; block < 200; ++block)
    {
        midi.clear();
        arp.syncToPosition (block * 1024 / 22050.0);
        arp.generateMidi (midi, 1024);
    }
    EXPECT_EQ (counter.count(), 0u);
}

// The editor writes the pattern and resets the clock while the audio thread plays it; run under
// ThreadSanitizer to prove the hand-over.
TEST_F (ClockAt120, EditorWritesRaceFreeWithTheAudioThread)
{
    std::atomic<bool> done { false };
    // Loops until done, writing steps, count, notes and redraw flags, resetting every 50 passes
    // and reading the playhead.
    std::thread editor ([&] {
        for (int i = 0; ! done.load(); ++i)
        {
            arp.steps[i % 5][i % 32] = (i & 1) != 0;
            arp.numSteps = 1 + i % 32;
            arp.notes[i % 5] = 36 + i % 40;
            arp.randomizeEveryCycle[i % 5] = (i % 7) == 0;
            if (i % 50 == 0)
                arp.reset(); // a request the audio thread takes at its next block
            [[maybe_unused]] const int playhead = arp.currentStep;
        }
    });

    // Meanwhile the audio side plays 2000 synced blocks of 256 samples.
    for (int block = 0; block < 2000; ++block)
        playHostBlock (block * 256 / 22050.0, 256);

    done = true;
    editor.join();
    // Runs after both threads stop, turning any flag raised during the run into a message.
    arp.sendPendingChangeMessage();
}
