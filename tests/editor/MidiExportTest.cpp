/*
 * Tests that exporting the step pattern writes a MIDI file of exactly the expected bytes, and
 * checks how the export behaves when the write fails. The PatternExport fixture clears every step
 * and sets 16 steps, rate 4 without triplets and three trigger notes, so each case only adds the
 * steps it needs. The export writes Krevo.mid into the temp folder of the processor's
 * GlobalSettings; the tests read that file back and also check that export switches the sequencer
 * off. Failure is forced in two ways: a file standing where the folder should be, and a process
 * file size limit that makes writes stop short.
 */
#include "editor/MidiExport.h"

#include "core/KrevoAudioProcessor.h"
#include "tests/support/TempSharedDocuments.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <utility>
#include <vector>

using namespace krevo;

namespace
{
/** A processor with an empty pattern of 16 steps at 1/16, Kick on note 60, Snare on 38 and Cymbal on 67, in a fresh folder. */
class PatternExport : public ::testing::Test
{
protected:
    // Clears steps for every track and step slot, not only the first 16, so steps beyond the count
    // stay off unless a case sets them.
    PatternExport()
    {
        for (int track = 0; track < KrevoAudioProcessor::numTracks; ++track)
            for (int step = 0; step < KrevoAudioProcessor::numSteps; ++step)
                processor.arpeggiator.steps[track][step] = false;

        processor.arpeggiator.numSteps = 16;
        processor.currentRate = 4;
        processor.stepperTriplet = false;
        processor.setTriggerNote (0, 60);
        processor.setTriggerNote (1, 38);
        processor.setTriggerNote (4, 67);
    }

    // The one path exportMidiFile writes to, under the processor's temp folder.
    juce::File target() const { return processor.globalSettings.getTempFolder().getChildFile ("Krevo.mid"); }

    static juce::MemoryBlock fromHex (const char* hex)
    {
        juce::MemoryBlock block;
        // Spaces and bars are stripped before parsing, so the table rows can be grouped by event
        // for reading.
        block.loadFromHexString (juce::String (hex).removeCharacters (" |"));
        return block;
    }

    krevo::test::TempSharedDocuments shared;
    KrevoAudioProcessor processor;
};

// One export case: the stepper's rate, triplet flag and step count, the steps switched on, and the
// whole expected file.
struct BytesCase
{
    const char* name;
    int rate;
    bool triplet;
    int numSteps;
    std::vector<std::pair<int, int>> setSteps;   // (track, step)
    const char* hex;                             // the whole file; spaces and bars are only for reading
};

class PatternExportBytes : public PatternExport, public ::testing::WithParamInterface<BytesCase> {};

// Both sides are compared as hex text, so a mismatch prints bytes that can be read against the
// table.
TEST_P (PatternExportBytes, WritesExactlyTheseBytes)
{
    const auto& c = GetParam();
    processor.currentRate = c.rate;
    processor.stepperTriplet = c.triplet;
    processor.arpeggiator.numSteps = c.numSteps;
    for (const auto& [track, step] : c.setSteps)
        processor.arpeggiator.steps[track][step] = true;

    ASSERT_TRUE (exportMidiFile (processor).wasOk());

    juce::MemoryBlock written;
    ASSERT_TRUE (target().loadFileAsData (written));
    EXPECT_EQ (juce::String::toHexString (written.getData(), static_cast<int> (written.getSize()), 0),
              juce::String::toHexString (fromHex (c.hex).getData(), static_cast<int> (fromHex (c.hex).getSize()), 0));
}

// Header: "MThd", length 6, format 1, one track, ticks per quarter. Track: "MTrk", length, then delta-time events.
INSTANTIATE_TEST_SUITE_P (Patterns, PatternExportBytes, ::testing::Values (
    BytesCase { "KickOnZeroAndFour", 4, false, 16, { { 0, 0 }, { 0, 4 } },
                "4D546864 00000006 0001 0001 0180 4D54726B 00000015 | 00 903C7F | 60 803C00 | 8220 903C7F | 60 803C00 | 00 FF2F00" },
    BytesCase { "OffBeforeOnAtTheBoundary", 4, false, 16, { { 0, 0 }, { 0, 1 } },
                "4D546864 00000006 0001 0001 0180 4D54726B 00000014 | 00 903C7F | 60 803C00 | 00 903C7F | 60 803C00 | 00 FF2F00" },
    BytesCase { "StepsBeyondTheCountLeftOut", 4, false, 16, { { 0, 0 }, { 0, 16 }, { 1, 31 } },
                "4D546864 00000006 0001 0001 0180 4D54726B 0000000C | 00 903C7F | 60 803C00 | 00 FF2F00" },
    BytesCase { "EmptyPatternOnlyEndsTheTrack", 4, false, 16, {},
                "4D546864 00000006 0001 0001 0180 4D54726B 00000004 | 00 FF2F00" },
    BytesCase { "TracksInOrderWithRunningStatus", 4, false, 16, { { 1, 0 }, { 0, 0 } },
                "4D546864 00000006 0001 0001 0180 4D54726B 00000012 | 00 903C7F | 00 267F | 60 803C00 | 00 2600 | 00 FF2F00" },
    BytesCase { "QuarterTriplet", 2, true, 16, { { 0, 1 } },
                "4D546864 00000006 0001 0001 0090 4D54726B 0000000C | 60 903C7F | 60 803C00 | 00 FF2F00" },
    BytesCase { "BarWithTripletHasNoStepLength", 0, true, 16, {},
                "4D546864 00000006 0001 0001 0060 4D54726B 00000004 | 00 FF2F00" },
    BytesCase { "LastOfThirtyTwoSteps", 5, true, 32, { { 4, 31 } },
                "4D546864 00000006 0001 0001 0480 4D54726B 0000000D | 9720 90437F | 60 804300 | 00 FF2F00" }),
    [] (const auto& info) { return std::string (info.param.name); });

// The ticks per quarter are chosen so that one step is always 96 ticks. Without triplets they
// double from 24 at rate 0 to 768 at rate 5; with triplets, rates 1 to 5 give 1.5 times those
// values. Triplet rate 0 and rates outside 0..5 fall back to 96.
TEST (MidiTicksPerQuarter, MakeEveryStepLastNinetySixTicks)
{
    struct Row { int rate; bool triplet; int ticks; };
    const Row rows[] = { { 0, false, 24 },  { 1, false, 48 },  { 2, false, 96 },  { 3, false, 192 }, { 4, false, 384 },
                         { 5, false, 768 }, { 0, true, 96 },   { 1, true, 72 },   { 2, true, 144 },  { 3, true, 288 },
                         { 4, true, 576 },  { 5, true, 1152 }, { 6, false, 96 },  { -1, true, 96 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.rate) + (row.triplet ? " triplet" : ""));
        EXPECT_EQ (midiTicksPerQuarterFor (row.rate, row.triplet), row.ticks);
    }
}

// Export switches the sequencer off even when it was running.
TEST_F (PatternExport, SwitchesTheSequencerOff)
{
    processor.sequencerPower = true;
    ASSERT_TRUE (exportMidiFile (processor).wasOk());
    EXPECT_FALSE (processor.sequencerPower.load());
}

// Replacing the temp folder with a plain file makes creating Krevo.mid inside it fail, which the
// export must report with the file's name rather than crash.
TEST_F (PatternExport, AFolderThatCannotBeWrittenLeavesNoFileAndSaysSo)
{
    // a file where the temp folder should be: nothing can be created inside it
    const auto temp = processor.globalSettings.getTempFolder();
    ASSERT_TRUE (temp.deleteRecursively());
    ASSERT_TRUE (temp.replaceWithText ("not a folder"));

    const auto result = exportMidiFile (processor);

    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("Krevo.mid"));
    EXPECT_FALSE (temp.getChildFile ("Krevo.mid").exists());
    // The sequencer is switched off on failure too, not only after a good export.
    EXPECT_FALSE (processor.sequencerPower.load());
}

/** Makes writes beyond a few bytes fail for this process, as a full disk would. */
class TinyFileSizeLimit
{
public:
    // Lowers the soft file size limit to 10 bytes and ignores SIGXFSZ, so going past the limit
    // makes the write fail instead of ending the process with that signal.
    TinyFileSizeLimit()
    {
        ::getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        auto tiny = previous;
        tiny.rlim_cur = 10;
        ::setrlimit (RLIMIT_FSIZE, &tiny);
    }

    // Restores the limit before the signal handler, so the handler is back once writes are no
    // longer limited.
    ~TinyFileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

// A first good export leaves Krevo.mid in place. The second one, made under the size limit, must
// fail and leave neither that old file nor any partial or temporary file starting with "Krevo".
TEST_F (PatternExport, AShortWriteLeavesNeitherTheOldFileNorAHalfOne)
{
    processor.arpeggiator.steps[0][0] = true;
    ASSERT_TRUE (exportMidiFile (processor).wasOk());
    ASSERT_TRUE (target().existsAsFile());

    juce::Result result = juce::Result::ok();
    {
        const TinyFileSizeLimit limit;
        result = exportMidiFile (processor);
    }

    EXPECT_TRUE (result.failed());
    EXPECT_FALSE (target().exists());
    EXPECT_EQ (target().getParentDirectory().findChildFiles (juce::File::findFiles, false, "Krevo*").size(), 0);
}
} // namespace
