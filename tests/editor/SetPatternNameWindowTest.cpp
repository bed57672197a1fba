/*
 * Tests the pattern-name dialog: when it may save, which names it refuses, and what closes it. The
 * fixture places the dialog over a 912 by 672 window, logs its action messages, and runs it in a
 * fresh shared folder so the patterns folder and any stray file can be checked. Action messages
 * arrive through the message loop, so each confirm clicks Save and then pumps messages before the
 * log is read.
 */
#include "editor/SetPatternNameWindow.h"

#include "editor/ActionMessages.h"
#include "tests/support/MessageLog.h"
#include "tests/support/MessagePump.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/TempSharedDocuments.h"
#include "widgets/OrvaneLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
/** The dialog in a 912 x 672 window, shown and cleared as the pattern menu shows it, in a fresh shared folder. */
class PatternNameDialog : public ::testing::Test
{
protected:
    // Clearing the name before showWindow matches how the pattern menu opens the dialog, so Save
    // starts disabled.
    PatternNameDialog()
    {
        window.setSize (912, 672);
        window.addChildComponent (dialog);
        dialog.setBounds (window.getLocalBounds());
        dialog.addActionListener (&log);
        dialog.setPatternName ({});
        dialog.showWindow();
    }

    ~PatternNameDialog() override { dialog.removeActionListener (&log); }

    // Pumps 30 ms after the click because action messages are delivered asynchronously.
    void confirm (const juce::String& name)
    {
        dialog.setPatternName (name);
        dialog.getSaveButton().triggerClick();
        krevo::test::pumpMessagesFor (30);
    }

    void press (juce::Point<int> p) { krevo::test::pressAt (dialog, p); }

    krevo::test::TempSharedDocuments shared;
    orvane::GlobalSettings settings;
    juce::Component window;
    SetPatternNameWindow dialog;
    krevo::test::MessageLog log;
};

TEST_F (PatternNameDialog, SaveIsEnabledExactlyWhileThereIsText)
{
    // The box is centred: (912 - 230) / 2 = 341 and (672 - 108) / 2 = 282.
    EXPECT_EQ (dialog.getBoxBounds(), juce::Rectangle<int> (341, 282, 230, 108));
    EXPECT_FALSE (dialog.getSaveButton().isEnabled());

    dialog.getNameEditor().setText ("a", true);
    // Save follows the text through the change notification, which comes as a message, so the test
    // pumps until the state flips.
    krevo::test::pumpMessagesUntil ([this] { return dialog.getSaveButton().isEnabled(); });
    EXPECT_TRUE (dialog.getSaveButton().isEnabled());

    dialog.getNameEditor().setText ({}, true);
    krevo::test::pumpMessagesUntil ([this] { return ! dialog.getSaveButton().isEnabled(); });
    EXPECT_FALSE (dialog.getSaveButton().isEnabled());

    // Calling saveName directly stands for Return, which is not blocked by the disabled button;
    // with no text it must neither send nor close.
    dialog.saveName();   // Return in an empty field
    krevo::test::pumpMessagesFor (20);
    EXPECT_TRUE (log.messages.isEmpty());
    EXPECT_TRUE (dialog.isVisible());
}

// The caption must fit its line at the label's smallest horizontal scale, so it can be squeezed
// rather than cut with an ellipsis.
TEST_F (PatternNameDialog, TheCaptionAsksForThePatternsNameWithinItsLine)
{
    orvane::OrvaneLookAndFeel editorLook; // the editor's, which the dialog inherits
    window.setLookAndFeel (&editorLook);
    auto& caption = dialog.getTitleLabel();

    EXPECT_EQ (caption.getText(), "Set a name for this pattern:");
    // narrowed as far as the label allows, but whole: no ellipsis
    const auto room = caption.getBorderSize().subtractedFrom (caption.getLocalBounds()).getWidth();
    const auto width = editorLook.getLabelFont (caption).getStringWidthFloat (caption.getText());
    EXPECT_LE (width * caption.getMinimumHorizontalScale(), static_cast<float> (room));
    window.setLookAndFeel (nullptr);
}

// Accepted names are kept exactly as typed, including the non-ASCII letter and trailing spaces.
// The pattern file is the name plus ".ptr" directly in the patterns folder.
TEST_F (PatternNameDialog, ATakenNameIsSentAsTypedWithItsPatternFile)
{
    const char* names[] = { "Four on the floor", "Beat.v2", "J\xc3\xbcrgen's  groove ", "-x" };
    for (const auto* raw : names)
    {
        const auto name = juce::String::fromUTF8 (raw);
        SCOPED_TRACE (name);
        log.messages.clear();
        confirm (name);
        EXPECT_EQ (log.messages, juce::StringArray (krevo::actionMessages::savePatternButtonClicked));
        EXPECT_EQ (dialog.getPatternName(), name);
        ASSERT_TRUE (dialog.getPatternFile().has_value());
        EXPECT_EQ (*dialog.getPatternFile(), settings.getPatternsFolder().getChildFile (name + ".ptr"));
        EXPECT_FALSE (dialog.isShowingRefusal());
    }
}

// Refused names cover path separators of both kinds, absolute paths, dot names, leading dots,
// control characters, blank text, colons, question marks and an overlong name. Each leaves the
// text as typed, sends nothing, sets no file and shows the refusal, which makes the box taller.
TEST_F (PatternNameDialog, RefusedNamesStayInTheDialogAndSendNothing)
{
    const juce::String names[] = { "../x", "../../../../tmp/evil", "a/b", "a\\b", "/etc/passwd", ".", "..", ".hidden",
                                   "tab\there", "new\nline", "   ", "a:b", "what?", juce::String::repeatedString ("n", 300) };
    for (const auto& name : names)
    {
        SCOPED_TRACE (name.quoted());
        log.messages.clear();
        confirm (name);
        EXPECT_TRUE (log.messages.isEmpty());
        EXPECT_TRUE (dialog.isVisible());
        EXPECT_EQ (dialog.getNameEditor().getText(), name);
        EXPECT_TRUE (dialog.isShowingRefusal());
        EXPECT_FALSE (dialog.getPatternFile().has_value());
        EXPECT_GT (dialog.getBoxBounds().getHeight(), SetPatternNameWindow::boxHeight);
    }

    // Searches the whole shared folder recursively, so a refused name must not create a file
    // anywhere, not even outside the patterns folder.
    EXPECT_EQ (shared.folder().findChildFiles (juce::File::findFiles, true, "*").size(), 0);

    // Editing to an acceptable name clears the refusal and returns the box to its normal height.
    dialog.getNameEditor().setText ("fine now", true);
    krevo::test::pumpMessagesUntil ([this] { return ! dialog.isShowingRefusal(); });
    EXPECT_FALSE (dialog.isShowingRefusal());
    EXPECT_EQ (dialog.getBoxBounds().getHeight(), SetPatternNameWindow::boxHeight);
}

// A press inside the box keeps the dialog, while a press outside, Escape and Cancel each hide it.
// Cancel leaves the last confirmed name, so unconfirmed text never replaces it.
TEST_F (PatternNameDialog, EscapeCancelAndPressesAroundHideIt)
{
    confirm ("kept");
    press ({ 341 + 120, 282 + 66 });   // the box between field and buttons
    EXPECT_TRUE (dialog.isVisible());

    press ({ 20, 20 });
    EXPECT_FALSE (dialog.isVisible());

    dialog.showWindow();
    dialog.textEditorEscapeKeyPressed (dialog.getNameEditor());
    EXPECT_FALSE (dialog.isVisible());

    dialog.showWindow();
    dialog.getNameEditor().setText ("not confirmed", true);
    dialog.getCancelButton().triggerClick();
    krevo::test::pumpMessagesFor (30);
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (dialog.getPatternName(), "kept");
}
} // namespace
