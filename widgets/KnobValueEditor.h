#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvane
{
class OrvaneKnob;

/** The small text bubble a shift-press opens under a knob: it shows the parameter's text, and Return sets the
    parameter from the typed text as one change gesture (text that reads as no value keeps the old one). It
    fades out shortly after Escape, a loss of focus or a call of hideAfter. Owned by its knob, shown in the
    knob's top-level component. Message thread. */
class KnobValueEditor final : public juce::Component,
                              private juce::Timer
{
public:
    explicit KnobValueEditor (OrvaneKnob& owner);
    ~KnobValueEditor() override;

    /** Places the editor under the knob inside parent, fills in the parameter's text, selects it and fades in. */
    void showIn (juce::Component& parent);

    /** Fades the editor out after delayMs (the window calls this with 100 when it is pressed elsewhere). */
    void hideAfter (int delayMs);

    /** Sets the parameter from the text typed so far, as Return does. */
    void applyText();

    [[nodiscard]] juce::TextEditor& getTextEditor() noexcept { return editor; }

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int height = 28, minimumWidth = 50, fadeMs = 300;
    static constexpr int escapeDelayMs = 250, focusLostDelayMs = 500;

private:
    void timerCallback() override;
    void showParameterText();

    OrvaneKnob& knob;
    juce::TextEditor editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobValueEditor)
};
} // namespace orvane
