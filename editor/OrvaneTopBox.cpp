/*
 * Paints the top-bar box inset by one pixel: a rounded fill, then the lighter edge outline one
 * pixel taller, then the dark border over it, so only the edge's bottom line stays visible below
 * the border.
 */
#include "editor/OrvaneTopBox.h"

namespace orvane
{
OrvaneTopBox::OrvaneTopBox()
{
    setInterceptsMouseClicks (false, false);
}

OrvaneTopBox::~OrvaneTopBox() = default;

void OrvaneTopBox::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    const auto corner = static_cast<float> (cornerSize);

    g.setColour (fillColour);
    g.fillRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 3.0f, corner);
    g.setColour (lowerEdgeColour);
    g.drawRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, corner, 1.0f);
    g.setColour (borderColour);
    g.drawRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 3.0f, corner, 1.0f);
}
} // namespace orvane
