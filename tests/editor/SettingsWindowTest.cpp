/*
 * Tests the settings dialog: note names and how typed names are parsed, enabling of Save, the
 * velocity curves, defaults, and carrying values to and from a processor. The SettingsDialog
 * fixture places it over a 912 by 672 window with a new instance's values and logs its action
 * messages in a fresh shared folder. Text changes and action messages both arrive through the
 * message loop, so the helpers pump messages after each input before anything is checked. Save and
 * Default write the product settings file, which the tests read back through a fresh
 * GlobalSettings.
 */
#include "editor/SettingsWindow.h"

#include "core/KrevoAudioProcessor.h"
#include "editor/ActionMessages.h"
#include "tests/support/MessageLog.h"
#include "tests/support/MessagePump.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/TempSharedDocuments.h"

#include <gtest/gtest.h>

#include <iterator>
#include <utility>

namespace
{
using Switch = SettingsWindow::Switch;

/** The dialog in a 912 x 672 window, shown with the values of a new instance, in a fresh shared folder. */
class SettingsDialog : public ::testing::Test
{
protected:
    SettingsDialog()
    {
        window.setSize (912, 672);
        window.addChildComponent (dialog);
        dialog.setBounds (window.getLocalBounds());
        dialog.addActionListener (&log);
        dialog.showValues ({});
    }

    ~SettingsDialog() override { dialog.removeActionListener (&log); }

    /** A click as the user makes it: the button's own toggling, then its listeners, then the messages. */
    void click (juce::Button& button)
    {
        button.triggerClick();
        krevo::test::pumpMessagesFor (30);
    }

    // Pumps until the dialog's parsed note matches the text, then 20 ms more so the notifications
    // that follow, such as Save and hint updates, have run.
    void type (int field, const juce::String& text)
    {
        auto& editor = dialog.getNoteEditor (field);
        editor.setText (text, true);
        // the text-change notification comes as a message
        krevo::test::pumpMessagesUntil ([&] { return dialog.getNote (field) == SettingsWindow::noteNumber (editor.getText()); });
        krevo::test::pumpMessagesFor (20);
    }

    void press (juce::Point<int> p) { krevo::test::pressAt (dialog, p); }

    // True only when the three curve switches show exactly the given states.
    bool curves (bool soft, bool linear, bool hard)
    {
        return dialog.getSwitch (Switch::softCurve).getToggleState() == soft
            && dialog.getSwitch (Switch::linearCurve).getToggleState() == linear
            && dialog.getSwitch (Switch::hardCurve).getToggleState() == hard;
    }

    krevo::test::TempSharedDocuments shared;
    juce::Component window;
    SettingsWindow dialog;
    krevo::test::MessageLog log;
};

// Names put C-2 at 0, so note 60 is (3 + 2) * 12 = C3. Sharps are used for C# and flats for Bb and
// Ab, and notes outside 0..127 give an empty name. The loop checks that noteNumber reads every
// name back to its note.
TEST (SettingsWindowNotes, NamesRunFromCMinusTwoToG8)
{
    EXPECT_EQ (SettingsWindow::noteName (0), "C-2");
    EXPECT_EQ (SettingsWindow::noteName (60), "C3");
    EXPECT_EQ (SettingsWindow::noteName (61), "C#3");
    EXPECT_EQ (SettingsWindow::noteName (70), "Bb3");
    EXPECT_EQ (SettingsWindow::noteName (127), "G8");
    EXPECT_EQ (SettingsWindow::noteName (-1), "");
    EXPECT_EQ (SettingsWindow::noteName (128), "");

    for (int note = 0; note <= 127; ++note)
        EXPECT_EQ (SettingsWindow::noteNumber (SettingsWindow::noteName (note)), note);
}

// One typing case: the text entered in the first note field, the text shown after the dialog
// rewrites it, and the note stored, where -1 marks a refusal.
struct TypingCase
{
    const char* name;
    const char* typed;
    const char* shown;
    int note;
};

class SettingsTyping : public SettingsDialog, public ::testing::WithParamInterface<TypingCase> {};

// Typing stores the note in both getNote and getValues; an unreadable note disables Save, shows
// the range hint, and makes a click on Save send nothing.
TEST_P (SettingsTyping, ShowsTheNameAndStoresItsNoteOrRefusesToSave)
{
    const auto& c = GetParam();
    type (0, c.typed);

    EXPECT_EQ (dialog.getNoteEditor (0).getText(), juce::String::fromUTF8 (c.shown));
    EXPECT_EQ (dialog.getNote (0), c.note);
    EXPECT_EQ (dialog.getValues().triggerNotes[0], c.note);

    const auto valid = c.note >= 0;
    EXPECT_EQ (dialog.getSaveButton().isEnabled(), valid);
    EXPECT_EQ (dialog.getHintLabel().isVisible(), ! valid);
    if (! valid)
    {
        EXPECT_EQ (dialog.getHintLabel().getText(), SettingsWindow::noteRangeHint);
        click (dialog.getSaveButton());
        EXPECT_TRUE (log.messages.isEmpty());
    }
}

// The shown text is the canonical name of the parsed note. For example "db2" is (2 + 2) * 12 + 1 =
// 49, shown as C#2, and "cb3" keeps octave 3, giving (3 + 2) * 12 + 11 = 71, shown as B3. "C#-12"
// is cut to "C#-1", which is 13; G#8 is shown as Ab8 yet refused as above 127; a leading space is
// not accepted and is left as typed.
INSTANTIATE_TEST_SUITE_P (Names, SettingsTyping, ::testing::Values (
    TypingCase { "LowerCase", "c3", "C3", 60 },
    TypingCase { "FlatBecomesSharp", "db2", "C#2", 49 },
    TypingCase { "ESharpIsF", "e#1", "F1", 41 },
    TypingCase { "CFlatKeepsItsOctave", "cb3", "B3", 71 },
    TypingCase { "Lowest", "C-2", "C-2", 0 },
    TypingCase { "Highest", "G8", "G8", 127 },
    TypingCase { "AboveG8", "G#8", "Ab8", -1 },
    TypingCase { "Empty", "", "", -1 },
    TypingCase { "CutToFourCharacters", "C#-12", "C#-1", 13 },
    TypingCase { "NoNote", "H2", "H2", -1 },
    TypingCase { "Spaces", " c3", " c3", -1 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (SettingsDialog, SitsInTheMiddleOfTheWindow)
{
    // A box at 237, 204 centred in 912 by 672 would be 438 by 264; the other controls are placed
    // at fixed offsets from its corner.
    EXPECT_EQ (dialog.getBoxPosition(), juce::Point<int> (237, 204));
    EXPECT_EQ (dialog.getSaveButton().getBounds(), juce::Rectangle<int> (237 + 371, 204 + 228, 55, 24));
    EXPECT_EQ (dialog.getNoteEditor (4).getBounds(), juce::Rectangle<int> (237 + 90, 204 + 57 + 128, 32, 24));
}

TEST_F (SettingsDialog, AFixedFieldEnablesSaveAgain)
{
    // Save stays off while any field is unreadable: fixing field 2 to f#1 (42) is not enough until
    // Stop holds d4 (74).
    type (2, "x");
    type (SettingsWindow::stopField, "");
    EXPECT_FALSE (dialog.getSaveButton().isEnabled());
    type (2, "f#1");
    EXPECT_FALSE (dialog.getSaveButton().isEnabled()) << "Stop is still empty";
    type (SettingsWindow::stopField, "d4");
    EXPECT_TRUE (dialog.getSaveButton().isEnabled());
    EXPECT_FALSE (dialog.getHintLabel().isVisible());
    EXPECT_EQ (dialog.getValues().triggerNotes[2], 42);
    EXPECT_EQ (dialog.getValues().stopNote, 74);
}

// Default writes the thirteen default values to the settings file at once, shows them in the
// fields and switches, and sends no message, so the dialog stays open.
TEST_F (SettingsDialog, DefaultWritesTheThirteenValuesAndSendsNothing)
{
    dialog.showValues ({ { 1, 2, 3, 4, 5 }, 6, 7, true, true, false, false, false, 2 });
    click (dialog.getDefaultButton());

    const char* shown[] = { "C1", "D1", "F#1", "Ab1", "Bb1", "C4", "D4" };
    for (int field = 0; field < SettingsWindow::numNoteFields; ++field)
        EXPECT_EQ (dialog.getNoteEditor (field).getText(), shown[field]);

    EXPECT_TRUE (curves (false, true, false));
    EXPECT_TRUE (log.messages.isEmpty());
    EXPECT_TRUE (dialog.isVisible());

    orvane::GlobalSettings settings;
    const auto* file = settings.loadProductSettings (false);
    ASSERT_NE (file, nullptr);
    const std::pair<const char*, int> expected[] = {
        { "KickNote", 36 }, { "SnareNote", 38 }, { "HiHat1Note", 42 }, { "HiHat2Note", 44 }, { "CymbalNote", 46 },
        { "StartNote", 72 }, { "StopNote", 74 }, { "StartWithKey", 0 }, { "DetectNoteOff", 0 }, { "ArpReset", 1 },
        { "Velocity", 1 }, { "Dynamic", 0 }, { "OneShot", 1 } };
    // The attribute count is checked too, so Default writes no keys beyond these thirteen.
    EXPECT_EQ (file->getNumAttributes(), static_cast<int> (std::size (expected)));
    for (const auto& [key, value] : expected)
    {
        SCOPED_TRACE (key);
        EXPECT_EQ (file->getStringAttribute (key), juce::String (value));
    }
}

// Save writes the settings, sends settingsUpdated and leaves hiding the dialog to its window.
// OneShot is stored as 0 because showValues set it false, and e1 becomes (1 + 2) * 12 + 4 = 40.
TEST_F (SettingsDialog, SaveWritesAndSendsTheValues)
{
    dialog.showValues ({ { 36, 38, 42, 44, 46 }, 48, 50, true, false, true, false, true, 1 });
    type (1, "e1");
    click (dialog.getSaveButton());

    ASSERT_EQ (log.messages, juce::StringArray (krevo::actionMessages::settingsUpdated));
    orvane::GlobalSettings settings;
    settings.loadProductSettings (false);
    EXPECT_EQ (settings.getProductInt ("SnareNote", -9), 40);
    EXPECT_EQ (settings.getProductInt ("StartNote", -9), 48);
    EXPECT_EQ (settings.getProductInt ("Dynamic", -9), 1);
    EXPECT_EQ (settings.getProductInt ("OneShot", -9), 0);

    const auto values = dialog.getValues();
    EXPECT_EQ (values.triggerNotes[1], 40);
    EXPECT_TRUE (values.startWithKey);
    EXPECT_TRUE (values.arpReset);
    EXPECT_EQ (values.velocityCurve, 1);
    EXPECT_TRUE (dialog.isVisible()) << "the window hides it";
}

// The three curves act like radio buttons: clicking the one already on leaves it on. velocityCurve
// maps soft to 2, linear to 0 and hard to 1.
TEST_F (SettingsDialog, ExactlyOneCurveStaysOn)
{
    struct Row { const char* clicks; bool soft, linear, hard; };
    const Row rows[] = { { "S", true, false, false }, { "SS", true, false, false }, { "SH", false, false, true },
                         { "HL", false, true, false }, { "LLL", false, true, false }, { "SLH", false, false, true } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.clicks);
        dialog.showValues ({});
        for (const auto c : juce::String (row.clicks))
            click (dialog.getSwitch (c == 'S' ? Switch::softCurve : c == 'L' ? Switch::linearCurve : Switch::hardCurve));
        EXPECT_TRUE (curves (row.soft, row.linear, row.hard));
        EXPECT_EQ (dialog.getValues().velocityCurve, row.soft ? 2 : row.linear ? 0 : 1);
    }
}

// With velocity off the curves are disabled and greyed; ticking velocity enables them and lightens
// their text.
TEST_F (SettingsDialog, VelocityEnablesTheCurves)
{
    auto values = SettingsWindow::Values {};
    values.velocityEnabled = false;
    dialog.showValues (values);

    for (const auto which : { Switch::softCurve, Switch::linearCurve, Switch::hardCurve })
    {
        EXPECT_FALSE (dialog.getSwitch (which).isEnabled());
        EXPECT_EQ (dialog.getSwitch (which).findColour (juce::ToggleButton::textColourId), juce::Colour (0xff9a9a9a));
    }

    click (dialog.getSwitch (Switch::velocity));

    for (const auto which : { Switch::softCurve, Switch::linearCurve, Switch::hardCurve })
    {
        EXPECT_TRUE (dialog.getSwitch (which).isEnabled());
        EXPECT_EQ (dialog.getSwitch (which).findColour (juce::ToggleButton::textColourId), juce::Colour (0xffc8c8c8));
    }
}

// The Stop field's enabled state is set only when showValues opens the dialog; the switch and
// Default change the value but not the field.
TEST_F (SettingsDialog, StopFieldFollowsStopWithNoteOffAsTheDialogOpens)
{
    for (const auto detectNoteOff : { true, false })
    {
        SCOPED_TRACE (detectNoteOff);
        auto values = SettingsWindow::Values {};
        values.detectNoteOff = detectNoteOff;
        dialog.showValues (values);
        EXPECT_EQ (dialog.getNoteEditor (SettingsWindow::stopField).isEnabled(), ! detectNoteOff);

        // ticking the switch while the dialog is open, or restoring the defaults, leaves the field as it was
        click (dialog.getSwitch (Switch::stopWithNoteOff));
        click (dialog.getDefaultButton());
        EXPECT_EQ (dialog.getNoteEditor (SettingsWindow::stopField).isEnabled(), ! detectNoteOff);
    }
}

// The first press lands inside the box, the second inside the note mapping frame between fields;
// neither closes. A press at 100, 100 lies outside the box, and Cancel closes without sending a
// message.
TEST_F (SettingsDialog, PressesAroundTheBoxCloseItAndOnItDoNot)
{
    press ({ 237 + 200, 204 + 250 });
    press ({ 237 + 30, 204 + 215 });   // inside the note mapping frame, between the fields
    EXPECT_TRUE (dialog.isVisible());
    press ({ 100, 100 });
    EXPECT_FALSE (dialog.isVisible());

    dialog.showValues ({});
    click (dialog.getCancelButton());
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_TRUE (log.messages.isEmpty());
}

// valuesOf reads the processor's notes, curve and switches: 50 shows as D2 and 80 as Ab4.
// applyValues writes the edited notes to both triggerNotes and the arpeggiator, and leaves
// unchanged values, such as the stop note, as they were.
TEST_F (SettingsDialog, CarriesTheInstanceValuesBothWays)
{
    KrevoAudioProcessor processor;
    processor.setTriggerNote (3, 50);
    processor.stopNote = 80;
    processor.setVelocityCurve (2);
    processor.detectNoteOff = true;

    dialog.showValues (SettingsWindow::valuesOf (processor));
    EXPECT_EQ (dialog.getNoteEditor (3).getText(), "D2");
    EXPECT_EQ (dialog.getNoteEditor (SettingsWindow::stopField).getText(), "Ab4");
    EXPECT_TRUE (curves (true, false, false));
    EXPECT_TRUE (dialog.getSwitch (Switch::stopWithNoteOff).getToggleState());

    type (0, "c2");
    click (dialog.getSwitch (Switch::hardCurve));
    SettingsWindow::applyValues (dialog.getValues(), processor);
    EXPECT_EQ (processor.triggerNotes[0], 48);
    EXPECT_EQ (processor.arpeggiator.notes[0].load(), 48);
    EXPECT_EQ (processor.velocityCurve, 1);
    EXPECT_EQ (processor.stopNote.load(), 80);
}

// applyValues skips any note outside 0..127, keeping the processor's previous value, while 127
// itself is applied.
TEST (SettingsWindowValues, NotesOutsideMidiAreNotApplied)
{
    krevo::test::TempSharedDocuments shared;
    KrevoAudioProcessor processor;
    processor.setTriggerNote (0, 36);
    processor.startNote = 72;
    processor.stopNote = 74;
    const auto snareNote = processor.triggerNotes[1];

    auto values = SettingsWindow::valuesOf (processor);
    values.triggerNotes[0] = -1;
    values.triggerNotes[1] = 128;
    values.triggerNotes[2] = 127;
    values.startNote = -1;
    values.stopNote = 1000;
    SettingsWindow::applyValues (values, processor);

    EXPECT_EQ (processor.triggerNotes[0], 36);
    EXPECT_EQ (processor.triggerNotes[1], snareNote);
    EXPECT_EQ (processor.triggerNotes[2], 127);
    EXPECT_EQ (processor.startNote.load(), 72);
    EXPECT_EQ (processor.stopNote.load(), 74);
}
} // namespace
