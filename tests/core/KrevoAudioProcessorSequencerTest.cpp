/*
 * Drives KrevoAudioProcessor with a FakePlayHead and hand-built MIDI blocks to check when its step
 * sequencer starts, stops and keeps time, and what it sounds. SequencerStates plays a table of
 * block sequences and compares sequencerRunning, the arpeggiator's running flag and freeRunning at
 * the end; in that table note 72 acts as the start key and 74 as the stop key. SequencerAt48k
 * prepares a processor at 48 kHz and renders one 512-sample block before each test. Its tests then
 * set transport, pattern and flags directly and judge the rendered audio by its peak, or read bpm,
 * barFraction and the clock notes.
 */
#include "core/KrevoAudioProcessor.h"

#include "tests/support/AudioChecks.h"
#include "tests/support/FakePlayHead.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using krevo::test::FakePlayHead;
using krevo::test::renderBlock;

// One rendered 256-sample block: the transport state the fake play head reports, and the notes fed
// in.
struct Block
{
    bool hostPlaying;
    std::vector<std::pair<int, int>> notes;   // (note, velocity); velocity 0 is a note-off
};

// One row of the state table: three mode flags set before any block, the blocks to play in order,
// and the expected end state; free is checked only when running is expected.
struct SequencerCase
{
    const char* name;
    bool startWithKey;
    bool detectNoteOff;
    bool power;
    bool startedByEditor;   // the editor started a synced run before the first block
    std::vector<Block> blocks;
    bool running;
    bool free;
};

class SequencerStates : public ::testing::TestWithParam<SequencerCase> {};

TEST_P (SequencerStates, EndInTheExpectedState)
{
    const auto& c = GetParam();
    KrevoAudioProcessor processor;
    FakePlayHead head;
    processor.setPlayHead (&head);
    processor.prepareToPlay (48000.0, 256);
    processor.startWithKey = c.startWithKey;
    processor.detectNoteOff = c.detectNoteOff;
    processor.sequencerPower = c.power;

    // Stands in for the editor's run button before the first block: a synced run that no key
    // started.
    if (c.startedByEditor)
    {
        processor.sequencerRunning = true;
        processor.freeRunning = false;
        processor.startedByKey = false;
    }

    for (const auto& block : c.blocks)
    {
        head.playing = block.hostPlaying;
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        int position = 0;

        // Notes go to sample positions 0, 1, 2 in list order, so the cases with two keys in one
        // block check that the later key decides.
        for (const auto& [note, velocity] : block.notes)
            midi.addEvent (velocity > 0 ? juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (velocity))
                                        : juce::MidiMessage::noteOff (1, note),
                           position++);

        processor.processBlock (buffer, midi);
        EXPECT_TRUE (midi.isEmpty());   // the processor produces no MIDI
    }

    // Both running flags must agree with the expected state.
    EXPECT_EQ (processor.sequencerRunning.load(), c.running);
    EXPECT_EQ (processor.arpeggiator.running, c.running);
    if (c.running)
    {
        EXPECT_EQ (processor.freeRunning.load(), c.free);
    }
}

// Shorthand blocks with no notes that differ only in the transport state.
const Block stopped { false, {} };
const Block playing { true, {} };

// Worked row: ReleasedStartKeyEndsRun presses 72 with the host stopped, starting a free run, then
// releases 72; with detectNoteOff on, that release ends the run, while
// ReleaseIgnoredWithoutNoteOffSwitch expects the same release to change nothing when the switch is
// off.
INSTANTIATE_TEST_SUITE_P (Transitions, SequencerStates, ::testing::Values (
    SequencerCase { "HostPlayStartsSyncedRun", false, false, true, false, { playing }, true, false },
    SequencerCase { "HostStopEndsRun", false, false, true, false, { playing, stopped }, false, false },
    SequencerCase { "StartKeyWhileHostStoppedRunsFree", true, false, true, false, { { false, { { 72, 100 } } } }, true, true },
    SequencerCase { "FreeRunOutlastsStoppedHost", true, false, true, false, { { false, { { 72, 100 } } }, stopped, stopped }, true, true },
    SequencerCase { "StopKeyEndsRun", true, false, true, false, { { false, { { 72, 100 } } }, { false, { { 74, 100 } } } }, false, false },
    SequencerCase { "ReleasedStartKeyEndsRun", true, true, true, false, { { false, { { 72, 100 } } }, { false, { { 72, 0 } } } }, false, false },
    SequencerCase { "ReleaseIgnoredWithoutNoteOffSwitch", true, false, true, false, { { false, { { 72, 100 } } }, { false, { { 72, 0 } } } }, true, true },
    SequencerCase { "StartKeyWhileHostPlaysIsSynced", true, false, true, false, { { true, { { 72, 100 } } } }, true, false },
    SequencerCase { "SyncedKeyRunEndsWithHost", true, false, true, false, { { true, { { 72, 100 } } }, stopped }, false, false },
    SequencerCase { "StartThenStopInOneBlockStops", true, false, true, false, { { false, { { 72, 100 }, { 74, 100 } } } }, false, false },
    SequencerCase { "StopThenStartInOneBlockRuns", true, false, true, false, { { false, { { 74, 100 }, { 72, 100 } } } }, true, true },
    SequencerCase { "KeyModeIgnoresHostPlay", true, false, true, false, { playing }, false, false },
    SequencerCase { "PowerOffNeverRuns", false, false, false, false, { playing, playing }, false, false },
    SequencerCase { "EditorRunInKeyModeOutlastsHostStop", true, false, true, true, { stopped }, true, false },
    SequencerCase { "EditorRunStopsWithHostOutsideKeyMode", false, false, true, true, { stopped }, false, false }),
    [] (const auto& info) { return std::string (info.param.name); });

/** A processor at 48 kHz whose master gain has settled, with a fake transport. */
class SequencerAt48k : public ::testing::Test
{
protected:
    // Every test starts after this one rendered block at the prepared size.
    SequencerAt48k()
    {
        processor.setPlayHead (&head);
        processor.prepareToPlay (48000.0, 512);
        renderBlock (processor, head, 512);
    }

    // Clears all 32 steps of all 5 tracks, leaving a silent pattern that tests then fill step by
    // step.
    void clearPattern()
    {
        for (int track = 0; track < 5; ++track)
            for (int step = 0; step < 32; ++step)
                processor.arpeggiator.steps[track][step] = false;
    }

    KrevoAudioProcessor processor;
    FakePlayHead head;
};

// Worked timing: 60 blocks of 512 samples after the start block reach sample 31232, which is step
// 5 at 6000 samples a step. The stop that follows must rewind the clock only with arpReset on, so
// only then does the restart sound the kick in its first block.
TEST_F (SequencerAt48k, StoppingRewindsTheClockOnlyWithArpReset)
{
    // only the kick on step 0; 1/16 at 120 bpm is 6000 samples a step
    clearPattern();
    processor.arpeggiator.steps[0][0] = true;
    processor.currentRate = 4;
    processor.startWithKey = true;

    for (const auto rewind : { true, false })
    {
        SCOPED_TRACE (rewind ? "ArpReset on" : "ArpReset off");
        processor.arpReset = rewind;
        const auto start = juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100);
        const auto stop = juce::MidiMessage::noteOn (1, 74, (juce::uint8) 100);

        // The stop and the arpeggiator reset put both passes in the same starting state, whatever
        // the previous pass left running.
        renderBlock (processor, head, 512, { { 0, stop } });
        processor.arpeggiator.reset();
        renderBlock (processor, head, 512, { { 0, start } });
        for (int block = 0; block < 60; ++block)   // into step 5, where nothing plays
            renderBlock (processor, head, 512);
        renderBlock (processor, head, 512, { { 0, stop } });
        for (int block = 0; block < 20; ++block)   // let the kick die away
            renderBlock (processor, head, 512);

        // a restarted run plays step 0 at once only when the stop rewound the clock
        const auto restarted = renderBlock (processor, head, 512, { { 0, start } });
        EXPECT_EQ (krevo::test::peak (restarted) > 1.0e-3f, rewind);
    }
}

// Over two prepareToPlay calls on one instance, pressing run must place exactly one kick onset, at
// sample 0 of the next block's clock notes, with arpReset on or off.
TEST (SequencerRunButton, FirstRunOfAFreshOrActivatedInstancePlaysStepZeroAtOnce)
{
    for (const auto rewind : { true, false })
    {
        SCOPED_TRACE (rewind ? "ArpReset on" : "ArpReset off");
        KrevoAudioProcessor processor;
        FakePlayHead head;
        processor.setPlayHead (&head);
        processor.arpReset = rewind;

        for (const auto activations : { 1, 2 })
        {
            processor.prepareToPlay (48000.0, 512);
            renderBlock (processor, head, 512);

            EXPECT_FALSE (processor.startOrStopRun (true)); // the power was on already
            renderBlock (processor, head, 512);

            std::vector<int> kickOnsets;
            // Only note-ons with track 0's note count as kick onsets.
            for (const auto metadata : processor.getClockNotes())
                if (metadata.getMessage().isNoteOn()
                    && metadata.getMessage().getNoteNumber() == processor.arpeggiator.notes[0].load())
                    kickOnsets.push_back (metadata.samplePosition);
            EXPECT_EQ (kickOnsets, (std::vector<int> { 0 })) << "activation " << activations;

            // Stopping the run readies the same instance for the next activation.
            processor.startOrStopRun (false);
        }
    }
}

TEST_F (SequencerAt48k, PlayingTransportSoundsTheDefaultPattern)
{
    head.playing = true;
    float loudest = 0.0f;

    for (int block = 0; block < 20; ++block)
        loudest = std::max (loudest, krevo::test::peak (renderBlock (processor, head, 512)));

    EXPECT_GT (loudest, 0.01f);
}

// With the transport playing and an empty pattern, a host note at sample 0 must give silence; once
// the transport stops, the same note must sound.
TEST_F (SequencerAt48k, HostNotesAreNotPlayedWhileTheSequencerRuns)
{
    clearPattern();
    head.playing = true;
    auto running = renderBlock (processor, head, 4096, { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127) } });
    EXPECT_LT (krevo::test::peak (running), 1.0e-6f);

    head.playing = false;
    // One block with the transport stopped lets the sequencer stop before the note arrives.
    renderBlock (processor, head, 512);
    auto stopped = renderBlock (processor, head, 4096, { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127) } });
    EXPECT_GT (krevo::test::peak (stopped), 1.0e-3f);
}

// Bypass, parameter 31, must zero every sample, yet the playing transport still starts the
// sequencer.
TEST_F (SequencerAt48k, BypassSilencesButTheSequencerStillFollows)
{
    processor.parameters[31]->setValueNotifyingHost (1.0f);
    head.playing = true;

    for (int block = 0; block < 20; ++block)
        EXPECT_EQ (krevo::test::peak (renderBlock (processor, head, 512)), 0.0f);

    EXPECT_TRUE (processor.sequencerRunning.load());
}

// Rate 4 with triplet gives a step of 1/24 bar; rate 0 without triplet gives a whole bar.
TEST_F (SequencerAt48k, StepLengthFollowsRateAndTriplet)
{
    processor.currentRate = 4;
    processor.stepperTriplet = true;
    renderBlock (processor, head, 64);
    EXPECT_DOUBLE_EQ (processor.barFraction.load(), 1.0 / 24.0);

    processor.currentRate = 0;   // no triplet bar: the step length stays
    renderBlock (processor, head, 64);
    EXPECT_DOUBLE_EQ (processor.barFraction.load(), 1.0 / 24.0);

    processor.stepperTriplet = false;
    renderBlock (processor, head, 64);
    EXPECT_DOUBLE_EQ (processor.barFraction.load(), 1.0);
}

TEST_F (SequencerAt48k, TempoFromTheHostIsTakenAsGivenUnlessUnusable)
{
    // the host's positions move at the tempo it reports, so the clock must count at that same tempo
    struct Case { double hostBpm; double used; };
    // Zero, negative, infinite and NaN tempos fall back to 120 bpm, while 5 and 1e9 are used
    // unchanged.
    for (const auto c : { Case { 0.0, 120.0 }, Case { 140.0, 140.0 }, Case { -20.0, 120.0 }, Case { 1.0e9, 1.0e9 },
                          Case { 5.0, 5.0 }, Case { std::numeric_limits<double>::infinity(), 120.0 },
                          Case { std::numeric_limits<double>::quiet_NaN(), 120.0 } })
    {
        head.bpm = c.hostBpm;
        renderBlock (processor, head, 64);
        EXPECT_EQ (processor.bpm.load(), c.used) << c.hostBpm;
    }

    // Without a position from the head the tempo also falls back to 120.
    head.hasPosition = false;
    renderBlock (processor, head, 64);
    EXPECT_EQ (processor.bpm.load(), 120.0);
}

// With the sequencer off, a host note must sound on a single output channel, while a three-channel
// buffer gets only zeros.
TEST_F (SequencerAt48k, MonoOutputCarriesTheMixAndThreeChannelsStaySilent)
{
    processor.sequencerPower = false;
    auto mono = renderBlock (processor, head, 4096, { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127) } }, 1);
    EXPECT_GT (krevo::test::peak (mono), 1.0e-3f);

    auto wide = renderBlock (processor, head, 4096, { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127) } }, 3);
    EXPECT_EQ (krevo::test::peak (wide), 0.0f);
}

// Prepared for 64 samples but handed 3000 in one mono block; the note at sample 2000 must sound
// only from there on.
TEST_F (SequencerAt48k, MonoBlockLongerThanAnnouncedIsRenderedInPieces)
{
    processor.prepareToPlay (48000.0, 64);
    processor.sequencerPower = false;
    renderBlock (processor, head, 64);

    // a note late in an oversized block must still land inside it
    auto mono = renderBlock (processor, head, 3000, { { 2000, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127) } }, 1);
    EXPECT_TRUE (krevo::test::allFinite (mono));

    float beforeNote = 0.0f, afterNote = 0.0f;
    for (int i = 0; i < 3000; ++i)
        (i < 2000 ? beforeNote : afterNote) = std::max (i < 2000 ? beforeNote : afterNote, std::abs (mono.getSample (0, i)));

    EXPECT_LT (beforeNote, 1.0e-6f);
    EXPECT_GT (afterNote, 1.0e-3f);
}

// Stereo blocks of 2048 samples, 32 times the prepared 64, with full reverb send and a playing
// transport must stay free of NaN and infinity for ten blocks.
TEST_F (SequencerAt48k, StereoBlockLongerThanAnnouncedStaysFinite)
{
    processor.prepareToPlay (48000.0, 64);
    processor.parameters[28]->setValueNotifyingHost (1.0f);   // the reverb send runs through a 64-sample buffer
    head.playing = true;

    for (int block = 0; block < 10; ++block)
    {
        auto buffer = renderBlock (processor, head, 2048);
        ASSERT_TRUE (krevo::test::allFinite (buffer));
    }
}
} // namespace
