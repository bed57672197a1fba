#pragma once

#include "core/GlobalSettings.h"
#include "engine/DrumKit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class KrevoAudioProcessor;

/** The settings dialog: the MIDI note of each drum voice and of the sequencer's Start and Stop, shown and typed as
    note names (C3 is note 60), and the sequencer and playing switches. It covers the whole window, darkens it and
    draws a 437 x 263 box in the middle. Save writes the product settings file and sends
    krevo::actionMessages::settingsUpdated; the window then takes getValues() and hides the dialog.
    Message thread only. */
class SettingsWindow final : public juce::Component,
                             public juce::Button::Listener,
                             public juce::TextEditor::Listener,
                             public juce::ActionBroadcaster
{
public:
    static constexpr int boxWidth = 437;
    static constexpr int boxHeight = 263;

    /** The seven note fields: the five voices in track order, then Start and Stop. */
    static constexpr int numNoteFields = krevo::numTracks + 2;
    static constexpr int startField = krevo::numTracks;
    static constexpr int stopField = krevo::numTracks + 1;

    /** The switches, for reading and for tests. */
    enum class Switch
    {
        startStopWithKeys,
        stopWithNoteOff,
        resetAtStart,
        oneShot,
        velocity,
        softCurve,
        linearCurve,
        hardCurve
    };

    /** What the dialog shows and hands back. velocityCurve: 0 linear, 1 hard, 2 soft. */
    struct Values
    {
        std::array<int, krevo::numTracks> triggerNotes { 60, 62, 64, 65, 67 };
        int startNote = 72;
        int stopNote = 74;
        bool startWithKey = false;
        bool detectNoteOff = false;
        bool arpReset = true;
        bool oneShot = true;
        bool velocityEnabled = true;
        int velocityCurve = 0;
    };

    /** The hint shown beside Cancel while a note field holds no note name. */
    static const juce::String noteRangeHint;

    SettingsWindow();
    ~SettingsWindow() override;

    /** The name of MIDI note 0..127 ("C-2" .. "G8", 60 is "C3"), or the empty text outside that range. */
    [[nodiscard]] static juce::String noteName (int note);
    /** The note a (normalised) name stands for, or -1 when it is no note name. */
    [[nodiscard]] static int noteNumber (const juce::String& name);
    /** Typing rules: first letter upper-case, second lower-case, at most four characters, and enharmonic
        spellings turned into the dialog's own (Db -> C#, D# -> Eb, E# -> F, ...; the octave stays as typed). */
    [[nodiscard]] static juce::String normaliseNoteText (const juce::String& typed);

    /** The processor's current note mapping and options. */
    [[nodiscard]] static Values valuesOf (const KrevoAudioProcessor& processor);
    /** Copies values into the processor; a note outside 0..127 is ignored and leaves the processor's note. The
        caller then saves the settings (saveGlobalSettings). */
    static void applyValues (const Values& values, KrevoAudioProcessor& processor);

    /** Puts the values into the product settings document under their keys, in the file's order; not saved. */
    static void writeValues (const Values& values, orvane::GlobalSettings& settings);

    /** Fills every field and switch from values and makes the dialog visible. */
    void showValues (const Values& values);
    /** The notes (-1 where a field holds no note name) and the switches as they stand. */
    [[nodiscard]] Values getValues() const;

    /** True when all seven fields hold note names, which is when Save is enabled. */
    [[nodiscard]] bool allNotesValid() const noexcept;
    /** The stored note of a field, -1 when it holds no note name. */
    [[nodiscard]] int getNote (int field) const noexcept { return notes[static_cast<size_t> (field)]; }

    [[nodiscard]] juce::TextEditor& getNoteEditor (int field) noexcept { return noteEditors[static_cast<size_t> (field)]; }
    [[nodiscard]] juce::ToggleButton& getSwitch (Switch which) noexcept;
    [[nodiscard]] const juce::ToggleButton& getSwitch (Switch which) const noexcept;
    [[nodiscard]] juce::TextButton& getCancelButton() noexcept  { return cancelButton; }
    [[nodiscard]] juce::TextButton& getDefaultButton() noexcept { return defaultButton; }
    [[nodiscard]] juce::TextButton& getSaveButton() noexcept    { return saveButton; }
    [[nodiscard]] const juce::Label& getHintLabel() const noexcept { return hintLabel; }
    [[nodiscard]] juce::Point<int> getBoxPosition() const noexcept { return { boxX, boxY }; }

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override {}

private:
    void setNote (int field, int note);
    void takeNoteText (int field);
    void updateValidity();
    void setStopFieldEnabled (bool enabled);
    void updateVelocityControls();
    void chooseCurve (juce::ToggleButton& chosen);
    void restoreDefaults();
    /** Writes the thirteen settings of the dialog into the product settings file; false when it was not written. */
    bool saveSettings();
    void showHint (const juce::String& text);

    orvane::GlobalSettings globalSettings;
    juce::LookAndFeel_V3 dialogLookAndFeel;
    std::array<int, numNoteFields> notes { 60, 62, 64, 65, 67, 72, 74 };

    juce::Component boxArea;   // takes the presses on the box, so only presses around it close the dialog
    juce::Label titleLabel;
    juce::GroupComponent noteMappingGroup, sequencerGroup, optionsGroup;
    std::array<juce::Label, krevo::numTracks> voiceLabels;
    juce::Label startLabel, stopLabel;
    std::array<juce::TextEditor, numNoteFields> noteEditors;
    juce::ToggleButton startStopWithKeysToggle, stopWithNoteOffToggle, resetAtStartToggle, oneShotToggle, velocityToggle;
    juce::ToggleButton softCurveToggle, linearCurveToggle, hardCurveToggle;
    juce::TextButton cancelButton, defaultButton, saveButton;
    juce::Label hintLabel;
    juce::TooltipWindow tooltipWindow { nullptr, 700 };   // the editor's only tooltip window: the main window's too

    int boxX = 1, boxY = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsWindow)
};
