/*
 * Tests the MIDI drag source. The first test checks that a path becomes a file URI with reserved
 * and non-ASCII characters percent-encoded. The DragSource fixture swaps in a writeMidiFile
 * callback that counts its calls and fails on request. press() then sends a synthetic left
 * mouse-down, and the tests inspect getDragFiles. Only a press whose write succeeded offers a
 * drag, and only while that file still exists.
 */
#include "editor/DragDropMidi.h"

#include "tests/support/TempSharedDocuments.h"

#include <gtest/gtest.h>

namespace
{
TEST (DragDropMidi, NamesFilesAsPercentEncodedUris)
{
    struct Row { const char* path; const char* uri; };
    // A space becomes %20, and %, #, ?, + and & are encoded. The UTF-8 bytes C3 BC of ü become
    // %C3%BC, while ~, _, - and . stay as they are.
    const Row rows[] = {
        { "/tmp/Krevo.mid", "file:///tmp/Krevo.mid" },
        { "/home/a b/Krevo.mid", "file:///home/a%20b/Krevo.mid" },
        { "/x/100%/#1?/Krevo.mid", "file:///x/100%25/%231%3F/Krevo.mid" },
        { "/x/J\xc3\xbcrgen/a+b&c/Krevo.mid", "file:///x/J%C3%BCrgen/a%2Bb%26c/Krevo.mid" },
        { "/x/~user/a_b-c.d/Krevo.mid", "file:///x/~user/a_b-c.d/Krevo.mid" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.path);
        EXPECT_EQ (DragDropMidi::fileUri (juce::File (juce::String::fromUTF8 (row.path))), juce::String (row.uri));
    }
}

/** The drag source in a fresh folder, with a writer that succeeds or fails as the test says. */
class DragSource : public ::testing::Test
{
protected:
    DragSource()
    {
        // Writing the counter into the file makes each successful pattern's text differ from the
        // last.
        source.writeMidiFile = [this]
        {
            ++writes;
            if (! writeSucceeds)
                return juce::Result::fail ("disk full");
            source.getMidiFile().replaceWithText ("pattern " + juce::String (writes));
            return juce::Result::ok();
        };
    }

    void press()
    {
        // A left-button press with the source as both the event and originating component, at a
        // click count of 1.
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys::leftButtonModifier,
                                      1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &source, &source, juce::Time::getCurrentTime(), {},
                                      juce::Time::getCurrentTime(), 1, false);
        source.mouseDown (event);
    }

    // shared is declared before source, so it is constructed first and destroyed last.
    krevo::test::TempSharedDocuments shared;
    DragDropMidi source;
    bool writeSucceeds = true;
    int writes = 0;
};

TEST_F (DragSource, DragsOnlyTheFileThisPressWrote)
{
    EXPECT_EQ (source.getMidiFile().getFileName(), "Krevo.mid");
    // Nothing is offered before any press, whatever file already sits at that path.
    EXPECT_TRUE (source.getDragFiles().isEmpty()) << "nothing before the first press, even with an old file";

    press();
    EXPECT_EQ (writes, 1);
    EXPECT_EQ (source.getDragFiles(), juce::StringArray (DragDropMidi::dragItemFor (source.getMidiFile())));

    writeSucceeds = false;
    // A file from earlier still exists here, so an empty drag list shows the failed write is what
    // blocks it.
    source.getMidiFile().replaceWithText ("an old pattern");
    press();
    EXPECT_EQ (writes, 2);
    EXPECT_TRUE (source.getLastWriteResult().failed());
    EXPECT_TRUE (source.getDragFiles().isEmpty()) << "a failed write must not hand over the last pattern";

    writeSucceeds = true;
    press();
    ASSERT_FALSE (source.getDragFiles().isEmpty());
    // The drag list is checked against the file on disk: once the file is deleted, nothing is
    // offered.
    source.getMidiFile().deleteFile();
    EXPECT_TRUE (source.getDragFiles().isEmpty());
}

TEST_F (DragSource, WithoutAWriterAPressOffersNothing)
{
    // With no writer set, a press writes nothing, so the old file must not be offered.
    source.writeMidiFile = nullptr;
    source.getMidiFile().replaceWithText ("an old pattern");
    press();
    EXPECT_TRUE (source.getDragFiles().isEmpty());
}
} // namespace
