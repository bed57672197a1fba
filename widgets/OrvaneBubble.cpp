/*
 * Draws a fading speech bubble. setText and setFont only store the value and repaint; show and
 * hide hand the fade to a ComponentAnimator and then notify the ChangeBroadcaster listeners; a
 * click on the bubble hides it. The bubble starts invisible at zero alpha, so the first fadeIn
 * begins from transparent.
 */
#include "widgets/OrvaneBubble.h"

namespace orvane
{
OrvaneBubble::OrvaneBubble()
{
    setAlwaysOnTop (true);
    setAlpha (0.0f);
    setVisible (false);
}

OrvaneBubble::~OrvaneBubble()
{
    // Stops any fade still running without moving it to its end, so the animator is left holding
    // no work on a bubble being destroyed.
    animator.cancelAllAnimations (false);
}

void OrvaneBubble::setText (const juce::String& newText)
{
    text = newText;
    repaint();
}

void OrvaneBubble::setFont (const juce::Font& newFont)
{
    font = newFont;
    repaint();
}

void OrvaneBubble::show()
{
    animator.fadeIn (this, fadeMs);
    sendChangeMessage();
}

void OrvaneBubble::hide()
{
    // A bubble that is already hidden sends no change message, so repeated clicks or hides notify
    // the listeners only once.
    if (! isShown())
        return;

    animator.fadeOut (this, fadeMs);
    sendChangeMessage();
}

void OrvaneBubble::mouseDown (const juce::MouseEvent&)
{
    hide();
}

void OrvaneBubble::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (findColour (juce::BubbleComponent::backgroundColourId, true));
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (findColour (juce::BubbleComponent::outlineColourId, true));
    g.drawRoundedRectangle (area, 4.0f, 1.0f);

    // the face comes from the look-and-feel, so the bubble speaks in the window's typeface
    juce::Font drawn (getLookAndFeel().getTypefaceForFont (font));
    drawn.setHeight (font.getHeight());

    g.setColour (findColour (juce::TooltipWindow::textColourId, true));
    g.setFont (drawn);
    // Allows as many lines as the text holds, counted by its line breaks, and fits the text within
    // that many lines across the whole bubble.
    g.drawFittedText (text, getLocalBounds(), juce::Justification::centred, juce::StringArray::fromLines (text).size());
}
} // namespace orvane
