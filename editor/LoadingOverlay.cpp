/*
 * Draws a translucent layer with a message, dots that grow one at a time, and a dashed frame. Each
 * timer tick grows the dots and repaints. paint places the message and the dots around a fixed
 * point, so the message does not move as the dots change.
 */
#include "editor/LoadingOverlay.h"

namespace orvane
{
LoadingOverlay::LoadingOverlay()
{
    setAlwaysOnTop (true);
}

LoadingOverlay::~LoadingOverlay() = default;

void LoadingOverlay::timerCallback()
{
    // The dots cycle through four states: "", ".", "..", "...". A fourth dot clears them back to
    // empty.
    dots << ".";
    if (dots.length() > 3)
        dots.clear();

    repaint();
}

void LoadingOverlay::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    const auto iw = getWidth(), ih = getHeight();

    g.fillAll (juce::Colour (0xffd2d2d2).darker (0.04f).withAlpha (0.55f));
    g.setFont (50.0f);
    g.setColour (juce::Colour (0xff202020).brighter (0.15f));
    // The message ends right-aligned 50 px right of centre, and the dots start left-aligned at
    // that same x.
    g.drawText (loadingText, 0, ih / 2 - 25, iw / 2 + 50, 50, juce::Justification::centredRight, true);
    g.drawText (dots, iw / 2 + 50, ih / 2 - 25, iw / 2, 50, juce::Justification::centredLeft, true);

    const float dashes[] = { 12.0f, 12.0f };
    // The frame is inset 7 px on every side, drawn 5 px thick with 12 px dashes and 12 px gaps.
    const juce::Line<float> edges[] = { { 7.0f, 7.0f, w - 7.0f, 7.0f }, { w - 7.0f, 7.0f, w - 7.0f, h - 7.0f },
                                        { w - 7.0f, h - 7.0f, 7.0f, h - 7.0f }, { 7.0f, h - 7.0f, 7.0f, 7.0f } };
    for (const auto& edge : edges)
        g.drawDashedLine (edge, dashes, 2, 5.0f);
}
} // namespace orvane
