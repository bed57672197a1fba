#pragma once

#include "core/GlobalSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** Asks for the name the current step pattern is saved under. It covers the whole window, darkens it and draws a
    230 x 108 box in the middle. A name that can be a pattern file sends krevo::actionMessages::savePatternButtonClicked
    (the window then saves and hides the dialog); a refused one keeps the dialog open with a line that says what a name
    may not hold. Drawn by the look-and-feel it inherits. Message thread only. */
class SetPatternNameWindow final : public juce::Component,
                                   public juce::Button::Listener,
                                   public juce::TextEditor::Listener,
                                   public juce::ActionBroadcaster
{
public:
    static constexpr int boxWidth = 230;
    static constexpr int boxHeight = 108;
    /** Added below the buttons while the refusal line shows. */
    static constexpr int refusalHeight = 50;

    /** The line shown under a refused name. */
    static const juce::String refusalText;

    SetPatternNameWindow();
    ~SetPatternNameWindow() override;

    /** Makes the dialog visible and gives the name field the keyboard focus. */
    void showWindow();
    /** Sets the name field's text (the pattern menu clears it before showing the dialog). */
    void setPatternName (const juce::String& name);
    /** The name of the last confirmation, as typed (may be empty, or refused). */
    [[nodiscard]] juce::String getPatternName() const { return patternName; }
    /** The pattern file of the last confirmed name, or nothing when that name cannot be one. */
    [[nodiscard]] std::optional<juce::File> getPatternFile() const;
    /** Takes the field's text as the name and, when it can be a pattern file name, sends the message. */
    void saveName();

    [[nodiscard]] bool isShowingRefusal() const noexcept { return refusalLabel.isVisible(); }
    [[nodiscard]] juce::TextEditor& getNameEditor() noexcept   { return nameEditor; }
    [[nodiscard]] juce::TextButton& getSaveButton() noexcept   { return saveButton; }
    [[nodiscard]] juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    [[nodiscard]] juce::Label& getTitleLabel() noexcept { return titleLabel; }
    [[nodiscard]] juce::Rectangle<int> getBoxBounds() const noexcept;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;

private:
    void showRefusal (bool shouldShow);
    void updateSaveButton();

    juce::TextButton saveButton, cancelButton;
    juce::Label titleLabel, refusalLabel;
    juce::TextEditor nameEditor;
    juce::Component boxArea;   // takes the presses on the box, so only presses around it close the dialog
    juce::String patternName;
    orvane::GlobalSettings globalSettings;   // only for the pattern folder and its naming rule
    int boxX = 1, boxY = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SetPatternNameWindow)
};
