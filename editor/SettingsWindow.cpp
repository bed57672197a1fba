/*
 * Builds the settings dialog and moves its values between the processor, the controls and the
 * product settings file through the Values record. valuesOf reads an instance, showValues fills
 * the controls and shows the dialog, getValues reads the controls back, applyValues writes to an
 * instance and writeValues writes to GlobalSettings. Each note field has an entry in notes,
 * holding the MIDI note it names or -1. setNote keeps that entry in step when code sets a note,
 * and takeNoteText does so when the user types. updateValidity turns the table into red fields,
 * the hint and the Save button's state, and Save writes the file before sending settingsUpdated.
 */
#include "editor/SettingsWindow.h"

#include "core/KrevoAudioProcessor.h"
#include "editor/ActionMessages.h"

#include <algorithm>
#include <utility>

namespace
{
// The index is note % 12, so MIDI notes 0, 12, 24 and so on are all C.
constexpr const char* pitchNames[] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };

// Spellings the dialog does not use, in the order they are replaced; the octave number stays as typed.
constexpr std::pair<const char*, const char*> respellings[] = { { "Db", "C#" }, { "D#", "Eb" }, { "E#", "F" },
                                                                { "Fb", "E" },  { "Gb", "F#" }, { "G#", "Ab" },
                                                                { "A#", "Bb" }, { "Cb", "B" },  { "B#", "C" } };

const juce::Colour lightText (0xffc8c8c8);
const juce::Colour dimmedText (0xff9a9a9a);
const juce::Colour boxColour (0xff20201f);
const juce::Colour hintColour (0xffff8a65);
const juce::Colour invalidOutline (0xffe0483e);
const juce::Colour invalidBackground (0xffffe4e0);

// The defaults "Default" restores: C1, D1, F#1, Ab1, Bb1 for the voices, C4 and D4 for Start and Stop.
constexpr int defaultNotes[] = { 36, 38, 42, 44, 46, 72, 74 };

// The key of a track's note in the product settings: the track's stateKeyPrefix followed by
// "Note".
juce::String settingsKeyOfTrack (int track)
{
    return juce::String (krevo::kitTracks[static_cast<size_t> (track)].stateKeyPrefix) + "Note";
}
} // namespace

// The range that noteName covers: note 0 gives C-2 and note 127 gives G8.
const juce::String SettingsWindow::noteRangeHint (juce::CharPointer_UTF8 ("C-2 \xe2\x80\xa6 G8"));

SettingsWindow::SettingsWindow()
{
    // These colours reach the groups, labels, editors, toggles and buttons given this
    // look-and-feel; the title and the hint keep their own colours.
    dialogLookAndFeel.setColour (juce::GroupComponent::outlineColourId, lightText);
    dialogLookAndFeel.setColour (juce::GroupComponent::textColourId, lightText);
    dialogLookAndFeel.setColour (juce::TextEditor::textColourId, juce::Colour (0xff000000));
    dialogLookAndFeel.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xffffffff));
    dialogLookAndFeel.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
    dialogLookAndFeel.setColour (juce::Label::textColourId, lightText);
    dialogLookAndFeel.setColour (juce::ToggleButton::textColourId, lightText);

    addAndMakeVisible (boxArea);

    titleLabel.setText ("Settings", juce::dontSendNotification);
    titleLabel.setFont (juce::Font ("Arial", 16.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xffd2d3d4));
    titleLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (titleLabel);

    noteMappingGroup.setText (TRANS ("Note Mapping"));
    sequencerGroup.setText (TRANS ("Sequencer"));
    optionsGroup.setText (TRANS ("Options"));

    for (auto* group : { &noteMappingGroup, &sequencerGroup, &optionsGroup })
    {
        group->setLookAndFeel (&dialogLookAndFeel);
        addAndMakeVisible (*group);
    }

    // One text per voice label, in track order.
    const char* voiceTexts[] = { "Kick:", "Snare:", "HiHat 1:", "HiHat 2:", "Cymbal:" };

    for (size_t v = 0; v < voiceLabels.size(); ++v)
        voiceLabels[v].setText (juce::translate (voiceTexts[v]), juce::dontSendNotification);

    startLabel.setText (TRANS ("Start:"), juce::dontSendNotification);
    stopLabel.setText (TRANS ("Stop:"), juce::dontSendNotification);

    const auto setUpLabel = [this] (juce::Label& label, juce::Justification justification)
    {
        label.setFont (juce::Font (15.0f));
        label.setJustificationType (justification);
        label.setEditable (false, false, false);
        label.setColour (juce::TextEditor::textColourId, lightText);
        label.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
        label.setLookAndFeel (&dialogLookAndFeel);
        addAndMakeVisible (label);
    };

    for (auto& label : voiceLabels)
        setUpLabel (label, juce::Justification::centredRight);

    setUpLabel (startLabel, juce::Justification::centredLeft);
    setUpLabel (stopLabel, juce::Justification::centredLeft);

    for (auto& editor : noteEditors)
    {
        editor.setMultiLine (false);
        editor.setReturnKeyStartsNewLine (false);
        editor.setReadOnly (false);
        editor.setScrollbarsShown (true);
        editor.setCaretVisible (true);
        editor.setPopupMenuEnabled (true);
        editor.setLookAndFeel (&dialogLookAndFeel);
        editor.addListener (this);
        addAndMakeVisible (editor);
    }

    // A null tooltip leaves the toggle without one, as for the three curve toggles.
    const auto setUpToggle = [this] (juce::ToggleButton& toggle, const char* text, const char* tooltip)
    {
        toggle.setButtonText (juce::translate (text));
        if (tooltip != nullptr)
            toggle.setTooltip (juce::translate (tooltip));
        toggle.setLookAndFeel (&dialogLookAndFeel);
        toggle.addListener (this);
        addAndMakeVisible (toggle);
    };

    setUpToggle (startStopWithKeysToggle, "Start/Stop with Keys",
                 "When disabled, the sequencer will start when the project is playing or recording");
    setUpToggle (stopWithNoteOffToggle, "Stop with Note Off", "Stop the sequencer when the Start Note is released");
    setUpToggle (resetAtStartToggle, "Reset at every start", "Reset the index every time the Sequencer starts");
    setUpToggle (oneShotToggle, "One Shot", "Let the sound play even after a Note Off message");
    setUpToggle (velocityToggle, "Velocity", "Enable or disable the velocity");
    setUpToggle (softCurveToggle, "Soft", nullptr);
    setUpToggle (linearCurveToggle, "Linear", nullptr);
    setUpToggle (hardCurveToggle, "Hard", nullptr);

    cancelButton.setButtonText (TRANS ("Cancel"));
    defaultButton.setButtonText (TRANS ("Default"));
    saveButton.setButtonText (TRANS ("Save"));

    for (auto* button : { &cancelButton, &defaultButton, &saveButton })
    {
        button->setLookAndFeel (&dialogLookAndFeel);
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    hintLabel.setFont (juce::Font (14.0f));
    hintLabel.setColour (juce::Label::textColourId, hintColour);
    hintLabel.setJustificationType (juce::Justification::centredLeft);
    // Hidden until showHint receives non-empty text.
    addChildComponent (hintLabel);

    // The curve toggles start enabled or dimmed according to the velocity toggle's initial state.
    updateVelocityControls();

    // Runs each field's initial entry through setNote, which writes the name into the editor,
    // turns any value outside 0-127 into -1 and refreshes the validity marks.
    for (int field = 0; field < numNoteFields; ++field)
        setNote (field, notes[static_cast<size_t> (field)]);

    setName ("Krevo");
    setAlwaysOnTop (true);
}

SettingsWindow::~SettingsWindow()
{
    // The controls already die before the look-and-feel (declared order); detaching keeps that safe if it changes.
    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);
}

//======================================================================================================================
// Note names

juce::String SettingsWindow::noteName (int note)
{
    // A note outside the MIDI range has no name, and callers treat the empty result as invalid.
    if (note < 0 || note > 127)
        return {};

    // For example, 36 gives pitchNames[0] = C and 36 / 12 - 2 = 1, so C1; 127 gives G8 and 0 gives
    // C-2.
    return juce::String (pitchNames[note % 12]) + juce::String (note / 12 - 2);
}

int SettingsWindow::noteNumber (const juce::String& name)
{
    // Tries every MIDI note and compares names exactly, so only text already in this spelling
    // matches (C#1, but not c#1 or Db1); no match gives -1.
    for (int note = 0; note <= 127; ++note)
        if (noteName (note) == name)
            return note;

    return -1;
}

juce::String SettingsWindow::normaliseNoteText (const juce::String& typed)
{
    juce::String text;

    // Only the first four characters are kept, which is enough for the longest name, C#-2. The
    // first character is upper-cased and the second lower-cased, so "bB3" becomes "Bb3".
    for (int i = 0; i < juce::jmin (4, typed.length()); ++i)
    {
        const auto c = typed[i];
        text += i == 0 ? juce::CharacterFunctions::toUpperCase (c)
                       : i == 1 ? juce::CharacterFunctions::toLowerCase (c) : c;
    }

    // For example, "gb1" first becomes "Gb1" and then "F#1"; a name already in the dialog's
    // spelling passes unchanged.
    for (const auto& [from, to] : respellings)
        text = text.replace (from, to);

    return text;
}

//======================================================================================================================
// Values in and out

SettingsWindow::Values SettingsWindow::valuesOf (const KrevoAudioProcessor& processor)
{
    Values values;

    // Copied as they are, so an out-of-range value on the instance shows as a red field.
    for (size_t t = 0; t < values.triggerNotes.size(); ++t)
        values.triggerNotes[t] = processor.triggerNotes[t];

    values.startNote = processor.startNote;
    values.stopNote = processor.stopNote;
    values.startWithKey = processor.startWithKey;
    values.detectNoteOff = processor.detectNoteOff;
    values.arpReset = processor.arpReset;
    values.oneShot = processor.oneShot;
    values.velocityEnabled = processor.velocityEnabled;
    values.velocityCurve = processor.velocityCurve;
    return values;
}

void SettingsWindow::applyValues (const Values& values, KrevoAudioProcessor& processor)
{
    // A voice on a note no MIDI message can carry would fall silent, so such a note is never taken.
    const auto isNote = [] (int note) { return note >= 0 && note <= 127; };

    // An invalid trigger note leaves that voice's current note in place, while the other tracks
    // still change.
    for (int t = 0; t < krevo::numTracks; ++t)
        if (isNote (values.triggerNotes[static_cast<size_t> (t)]))
            processor.setTriggerNote (t, values.triggerNotes[static_cast<size_t> (t)]);

    if (isNote (values.startNote))
        processor.startNote = values.startNote;

    if (isNote (values.stopNote))
        processor.stopNote = values.stopNote;

    processor.startWithKey = values.startWithKey;
    processor.detectNoteOff = values.detectNoteOff;
    processor.arpReset = values.arpReset;
    processor.setOneShot (values.oneShot);
    // The instance takes velocity on as 1.0 and off as 0.0.
    processor.setVelocityEnabled (values.velocityEnabled ? 1.0 : 0.0);
    processor.setVelocityCurve (values.velocityCurve);
}

void SettingsWindow::showValues (const Values& values)
{
    for (int t = 0; t < krevo::numTracks; ++t)
        setNote (t, values.triggerNotes[static_cast<size_t> (t)]);

    setNote (startField, values.startNote);
    setNote (stopField, values.stopNote);

    startStopWithKeysToggle.setToggleState (values.startWithKey, juce::dontSendNotification);
    stopWithNoteOffToggle.setToggleState (values.detectNoteOff, juce::dontSendNotification);
    resetAtStartToggle.setToggleState (values.arpReset, juce::dontSendNotification);
    oneShotToggle.setToggleState (values.oneShot, juce::dontSendNotification);
    velocityToggle.setToggleState (values.velocityEnabled, juce::dontSendNotification);

    // Curve codes are 2 for soft, 0 for linear and 1 for hard; any other code leaves all three
    // toggles off.
    softCurveToggle.setToggleState (values.velocityCurve == 2, juce::dontSendNotification);
    linearCurveToggle.setToggleState (values.velocityCurve == 0, juce::dontSendNotification);
    hardCurveToggle.setToggleState (values.velocityCurve == 1, juce::dontSendNotification);

    // The stop field can be edited only while stopping with Note Off is switched off.
    setStopFieldEnabled (! values.detectNoteOff);
    updateVelocityControls();
    updateValidity();
    // The dialog appears only after every control holds the new values.
    setVisible (true);
}

SettingsWindow::Values SettingsWindow::getValues() const
{
    Values values;

    for (size_t t = 0; t < values.triggerNotes.size(); ++t)
        values.triggerNotes[t] = notes[t];

    values.startNote = notes[startField];
    values.stopNote = notes[stopField];
    values.startWithKey = startStopWithKeysToggle.getToggleState();
    values.detectNoteOff = stopWithNoteOffToggle.getToggleState();
    values.arpReset = resetAtStartToggle.getToggleState();
    values.oneShot = oneShotToggle.getToggleState();
    values.velocityEnabled = velocityToggle.getToggleState();
    // Soft wins over linear, and with no curve toggle on the code is 1, the hard curve.
    values.velocityCurve = softCurveToggle.getToggleState() ? 2 : linearCurveToggle.getToggleState() ? 0 : 1;
    return values;
}

bool SettingsWindow::allNotesValid() const noexcept
{
    // A single -1 entry, from a field whose text names no note, makes this false.
    return std::all_of (notes.begin(), notes.end(), [] (int note) { return note >= 0; });
}

juce::ToggleButton& SettingsWindow::getSwitch (Switch which) noexcept
{
    // The const version does the lookup, and the cast removes the const that std::as_const added.
    return const_cast<juce::ToggleButton&> (std::as_const (*this).getSwitch (which));
}

const juce::ToggleButton& SettingsWindow::getSwitch (Switch which) const noexcept
{
    switch (which)
    {
        case Switch::startStopWithKeys: return startStopWithKeysToggle;
        case Switch::stopWithNoteOff:   return stopWithNoteOffToggle;
        case Switch::resetAtStart:      return resetAtStartToggle;
        case Switch::oneShot:           return oneShotToggle;
        case Switch::velocity:          return velocityToggle;
        case Switch::softCurve:         return softCurveToggle;
        case Switch::linearCurve:       return linearCurveToggle;
        // hardCurve, like any value not listed, ends at the hard curve toggle.
        case Switch::hardCurve:         break;
    }

    return hardCurveToggle;
}

//======================================================================================================================
// Component

void SettingsWindow::mouseDown (const juce::MouseEvent&)
{
    // Presses inside the box land on boxArea or a control, so only presses around the box hide the
    // dialog; the controls keep their current values.
    setVisible (false);
}

void SettingsWindow::paint (juce::Graphics& g)
{
    g.fillAll (boxColour.brighter (0.4f).withAlpha (0.5f));
    g.setColour (boxColour);
    g.fillRoundedRectangle (juce::Rectangle<int> (boxX, boxY, boxWidth, boxHeight).toFloat(), 6.0f);
}

void SettingsWindow::resized()
{
    // For example, a window 100 pixels wider than the box places the box 50 pixels from the left.
    boxX = (getWidth() - boxWidth) / 2;
    boxY = (getHeight() - boxHeight) / 2;

    const auto place = [this] (juce::Component& c, int x, int y, int w, int h) { c.setBounds (boxX + x, boxY + y, w, h); };

    place (boxArea, 0, 0, boxWidth, boxHeight);
    place (titleLabel, 0, 5, boxWidth, 29);
    place (noteMappingGroup, 8, 33, 136, 187);
    place (sequencerGroup, 152, 33, 168, 187);
    place (optionsGroup, 328, 33, 100, 187);

    for (int v = 0; v < krevo::numTracks; ++v)
    {
        // Rows sit 32 pixels apart: Kick at y 57 and Cymbal at 57 + 128 = 185, both relative to
        // the box.
        place (voiceLabels[static_cast<size_t> (v)], 10, 57 + 32 * v, 80, 24);
        place (noteEditors[static_cast<size_t> (v)], 90, 57 + 32 * v, 32, 24);
    }

    place (startLabel, 160, 57, 48, 24);
    place (noteEditors[startField], 208, 57, 32, 24);
    place (stopLabel, 160, 89, 48, 24);
    place (noteEditors[stopField], 208, 89, 32, 24);
    place (startStopWithKeysToggle, 160, 125, 150, 24);
    place (stopWithNoteOffToggle, 160, 153, 150, 24);
    place (resetAtStartToggle, 160, 179, 150, 24);
    place (oneShotToggle, 336, 57, 120, 24);
    place (velocityToggle, 336, 93, 120, 24);
    place (softCurveToggle, 352, 115, 120, 24);
    place (linearCurveToggle, 352, 137, 120, 24);
    place (hardCurveToggle, 352, 159, 120, 24);
    place (hintLabel, 10, 228, 236, 24);
    place (cancelButton, 251, 228, 55, 24);
    place (defaultButton, 311, 228, 55, 24);
    place (saveButton, 371, 228, 55, 24);
}

void SettingsWindow::buttonClicked (juce::Button* button)
{
    if (button == &cancelButton)
    {
        // Cancel only hides the dialog: nothing is written, and the controls keep their edits
        // until the next showValues.
        setVisible (false);
    }
    else if (button == &defaultButton)
    {
        restoreDefaults();
    }
    else if (button == &saveButton)
    {
        // Save is disabled while a field holds no note name; a click that arrives anyway stores nothing.
        if (! allNotesValid())
            return;

        // The failure hint stays until the next updateValidity or showHint replaces it.
        if (! saveSettings())
            showHint (TRANS ("The settings file could not be written."));

        // The values reach the instance either way; the window reports its own failed save.
        sendActionMessage (krevo::actionMessages::settingsUpdated);
    }
    else if (button == &velocityToggle)
    {
        // Enables or dims the curve toggles to follow the velocity toggle.
        updateVelocityControls();
    }
    else if (button == &softCurveToggle || button == &linearCurveToggle || button == &hardCurveToggle)
    {
        // Only the three curve toggles reach this branch, so the cast matches the button's type.
        chooseCurve (*static_cast<juce::ToggleButton*> (button));
    }
}

void SettingsWindow::textEditorTextChanged (juce::TextEditor& editor)
{
    // Only the field whose editor changed is read again.
    for (int field = 0; field < numNoteFields; ++field)
        if (&editor == &noteEditors[static_cast<size_t> (field)])
            takeNoteText (field);
}

//======================================================================================================================

void SettingsWindow::setNote (int field, int note)
{
    const auto f = static_cast<size_t> (field);
    const auto name = noteName (note);
    // An out-of-range note leaves the field empty and marks it -1.
    notes[f] = name.isEmpty() ? -1 : note;
    // Passing false sends no change notification, so takeNoteText does not read again a text that
    // already matches notes.
    noteEditors[f].setText (name, false);
    updateValidity();
}

void SettingsWindow::takeNoteText (int field)
{
    auto& editor = noteEditors[static_cast<size_t> (field)];
    const auto typed = editor.getText();
    // For example, typing "db1" gives "C#1", and the field shows the rewritten text.
    const auto text = normaliseNoteText (typed);

    // Rewritten without a second notification: the text is already final, and the caret stays at its end.
    if (text != typed)
        editor.setText (text, false);

    // Text that is not an exact name after normalising, such as a lone "C" while still typing,
    // marks the field -1 until the name is complete.
    notes[static_cast<size_t> (field)] = noteNumber (text);
    updateValidity();
}

void SettingsWindow::updateValidity()
{
    for (size_t f = 0; f < noteEditors.size(); ++f)
    {
        auto& editor = noteEditors[f];

        if (notes[f] < 0)
        {
            editor.setColour (juce::TextEditor::outlineColourId, invalidOutline);
            editor.setColour (juce::TextEditor::focusedOutlineColourId, invalidOutline);
            editor.setColour (juce::TextEditor::backgroundColourId, invalidBackground);
            editor.setTooltip (noteRangeHint);
        }
        else
        {
            // With the overrides removed, the field falls back to the look-and-feel colours.
            editor.removeColour (juce::TextEditor::outlineColourId);
            editor.removeColour (juce::TextEditor::focusedOutlineColourId);
            editor.removeColour (juce::TextEditor::backgroundColourId);
            editor.setTooltip ({});
        }
    }

    const auto valid = allNotesValid();
    saveButton.setEnabled (valid);
    // Any invalid field disables Save and shows the range as hint and tooltip. A valid set clears
    // the hint, including a hint about a failed write.
    saveButton.setTooltip (valid ? juce::String() : noteRangeHint);
    showHint (valid ? juce::String() : noteRangeHint);
}

void SettingsWindow::setStopFieldEnabled (bool enabled)
{
    // the classic look draws a disabled field as an enabled one
    noteEditors[stopField].setEnabled (enabled);
    noteEditors[stopField].setAlpha (enabled ? 1.0f : 0.5f);
}

void SettingsWindow::updateVelocityControls()
{
    // The curve toggles follow the velocity toggle's current state, not the saved value.
    const auto enabled = velocityToggle.getToggleState();

    for (auto* toggle : { &softCurveToggle, &linearCurveToggle, &hardCurveToggle })
    {
        toggle->setEnabled (enabled);
        toggle->setColour (juce::ToggleButton::textColourId, enabled ? lightText : dimmedText);
    }
}

void SettingsWindow::chooseCurve (juce::ToggleButton& chosen)
{
    // Exactly one curve stays on, also when the one already on is clicked again.
    for (auto* toggle : { &softCurveToggle, &linearCurveToggle, &hardCurveToggle })
        toggle->setToggleState (toggle == &chosen, juce::dontSendNotification);
}

void SettingsWindow::restoreDefaults()
{
    // defaultNotes is read by field index, so it must hold at least numNoteFields entries.
    for (int field = 0; field < numNoteFields; ++field)
        setNote (field, defaultNotes[field]);

    resetAtStartToggle.setToggleState (true, juce::dontSendNotification);
    stopWithNoteOffToggle.setToggleState (false, juce::dontSendNotification);
    startStopWithKeysToggle.setToggleState (false, juce::dontSendNotification);
    oneShotToggle.setToggleState (true, juce::dontSendNotification);
    velocityToggle.setToggleState (true, juce::dontSendNotification);
    // Linear is the default curve, stored as code 0.
    chooseCurve (linearCurveToggle);
    updateVelocityControls();

    // The file takes the defaults now; the instance keeps its values until Save.
    if (! saveSettings())
        showHint (TRANS ("The settings file could not be written."));
}

bool SettingsWindow::saveSettings()
{
    // The stored product settings are loaded before the dialog's values are written over them and
    // saved.
    globalSettings.loadProductSettings (true);

    writeValues (getValues(), globalSettings);
    // The save's result is returned, and false makes callers show the failure hint.
    return globalSettings.saveProductSettings();
}

void SettingsWindow::writeValues (const Values& values, orvane::GlobalSettings& settings)
{
    for (int t = 0; t < krevo::numTracks; ++t)
        settings.setProductInt (settingsKeyOfTrack (t), values.triggerNotes[static_cast<size_t> (t)], false);

    settings.setProductInt ("StartNote", values.startNote, false);
    settings.setProductInt ("StopNote", values.stopNote, false);
    // Switches are stored as 1 or 0, and the curve is stored as its code: 2 for soft, 0 for
    // linear, 1 for hard.
    settings.setProductInt ("StartWithKey", values.startWithKey ? 1 : 0, false);
    settings.setProductInt ("DetectNoteOff", values.detectNoteOff ? 1 : 0, false);
    settings.setProductInt ("ArpReset", values.arpReset ? 1 : 0, false);
    settings.setProductInt ("Velocity", values.velocityEnabled ? 1 : 0, false);
    settings.setProductInt ("Dynamic", values.velocityCurve, false);
    settings.setProductInt ("OneShot", values.oneShot ? 1 : 0, false);
}

void SettingsWindow::showHint (const juce::String& text)
{
    hintLabel.setText (text, juce::dontSendNotification);
    // An empty text hides the label, so showHint with an empty string clears the hint.
    hintLabel.setVisible (text.isNotEmpty());
}
