/*
 * Paints the unread-count badge as a filled rounded box inset by one pixel, with the count centred
 * on one line in 12-point text inside a two-pixel margin; a count of zero or less paints nothing.
 */
#include "editor/OrvaneTopNotificationAmount.h"

namespace orvane
{
OrvaneTopNotificationAmount::OrvaneTopNotificationAmount()
{
    setInterceptsMouseClicks (false, false);
}

OrvaneTopNotificationAmount::~OrvaneTopNotificationAmount() = default;

void OrvaneTopNotificationAmount::paint (juce::Graphics& g)
{
    if (count <= 0)
        return;

    const auto w = getWidth(), h = getHeight();
    g.setColour (fillColour);
    // jmax keeps the sizes from going negative, so a badge 1 pixel wide gets a fill width of 0,
    // not -1.
    g.fillRoundedRectangle (1.0f, 1.0f, static_cast<float> (juce::jmax (0, w - 2)),
                            static_cast<float> (juce::jmax (0, h - 2)), static_cast<float> (cornerSize));
    g.setColour (textColour);
    g.setFont (12.0f);
    g.drawFittedText (juce::String (count), 2, 2, juce::jmax (0, w - 4), juce::jmax (0, h - 4),
                      juce::Justification::centred, 1);
}
} // namespace orvane
