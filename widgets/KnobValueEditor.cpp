/*
 * Runs the text bubble that opens under a knob. showIn places it below the knob inside the given
 * parent, fills the editor with the parameter's current text and fades it in to 0.95 alpha. Return
 * goes through applyText, which turns the typed text into a normalised value, hands it to the host
 * as one gesture and brings the knob into line. Escape and a loss of focus start the timer, and
 * its callback fades the bubble out. The knob reference must outlive this component.
 */
#include "widgets/KnobValueEditor.h"

#include "widgets/OrvaneKnob.h"

#include <cmath>

namespace orvane
{
namespace
{
constexpr int maximumTextLength = 12;
constexpr float shownAlpha = 0.95f;
} // namespace

KnobValueEditor::KnobValueEditor (OrvaneKnob& owner)
    : knob (owner)
{
    setAlwaysOnTop (true);
    editor.setMultiLine (false);
    editor.setJustification (juce::Justification::centred);
    editor.setFont (juce::Font (14.0f));
    editor.onReturnKey = [this] { applyText(); };
    editor.onEscapeKey = [this] { hideAfter (escapeDelayMs); };
    editor.onFocusLost = [this] { hideAfter (focusLostDelayMs); };
    addAndMakeVisible (editor);
}

KnobValueEditor::~KnobValueEditor() = default;

void KnobValueEditor::showIn (juce::Component& parent)
{
    // Cancels a fade-out still pending from an earlier Escape or focus loss, so a reopened bubble
    // is not faded away straight after it appears.
    stopTimer();
    // The knob's bounds are in its own parent's coordinates, so they are converted into parent's
    // space first.
    const auto knobArea = parent.getLocalArea (knob.getParentComponent(), knob.getBounds());
    const auto width = juce::jmax (knobArea.getWidth(), minimumWidth);
    // The bubble is centred under the knob and sits 5 pixels below it: a knob 40 wide at x 100
    // gives width 50 and x 100 - 5 = 95.
    setBounds (knobArea.getX() - (width - knobArea.getWidth()) / 2, knobArea.getBottom() + 5, width, height);

    if (getParentComponent() != &parent)
        parent.addChildComponent (this);

    showParameterText();
    // The bubble starts fully transparent, and the animator then raises it to shownAlpha over
    // fadeMs with its bounds unchanged.
    setAlpha (0.0f);
    setVisible (true);
    toFront (false);
    juce::Desktop::getInstance().getAnimator().animateComponent (this, getBounds(), shownAlpha, fadeMs, false, 1.0, 1.0);

    if (editor.isShowing())
        editor.grabKeyboardFocus();
}

void KnobValueEditor::hideAfter (int delayMs)
{
    // The delay is clamped to at least 1 ms, so a zero or negative delay still schedules the fade.
    startTimer (juce::jmax (1, delayMs));
}

void KnobValueEditor::timerCallback()
{
    // The timer is stopped first, so each hideAfter gives exactly one fade.
    stopTimer();
    if (isVisible())
        juce::Desktop::getInstance().getAnimator().fadeOut (this, fadeMs);
}

void KnobValueEditor::applyText()
{
    auto* parameter = knob.getParameter();
    if (parameter == nullptr)
        return;

    const auto text = editor.getText().trim();
    const auto oldValue = parameter->getValue();
    // Empty text keeps the old value. Any other text is converted by the parameter and clamped to
    // 0..1.
    const auto newValue = text.isEmpty() ? oldValue : juce::jlimit (0.0f, 1.0f, parameter->getValueForText (text));

    // A non-finite result is dropped, and an unchanged value sends no gesture to the host.
    if (std::isfinite (newValue) && newValue != oldValue)
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (newValue);
        parameter->endChangeGesture();
        // The knob reads back the value the parameter now holds and is set without notification,
        // so it does not send the change back again.
        knob.setValue (parameter->getValue(), juce::dontSendNotification);
    }

    // The text is rewritten even when it was rejected or left the value unchanged, so the field
    // always shows the parameter's own formatting, selected.
    showParameterText();
}

void KnobValueEditor::showParameterText()
{
    if (auto* parameter = knob.getParameter())
        editor.setText (parameter->getText (parameter->getValue(), maximumTextLength), false);
    // Everything is selected so that the next keystroke replaces the whole text.
    editor.selectAll();
}

void KnobValueEditor::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (knob.findColour (juce::BubbleComponent::backgroundColourId));
    g.fillRoundedRectangle (area, 7.0f);
    g.setColour (knob.findColour (juce::BubbleComponent::outlineColourId));
    g.drawRoundedRectangle (area, 7.0f, 1.0f);
}

void KnobValueEditor::resized()
{
    editor.setBounds (getLocalBounds().translated (0, -2));   // optically centred on the rounded panel
}
} // namespace orvane
