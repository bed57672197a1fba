#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvane
{
/** The framed box behind a group of top-bar buttons: a rounded fill with a dark border and a lighter lower edge.
    Takes no clicks. Message thread. */
class OrvaneTopBox final : public juce::Component
{
public:
    OrvaneTopBox();
    ~OrvaneTopBox() override;

    void paint (juce::Graphics&) override;

    int cornerSize = 3;
    juce::Colour fillColour { 0xff1f2020 };
    juce::Colour borderColour { 0xff000000 };
    juce::Colour lowerEdgeColour { juce::Colour (0xff232526).darker (0.1f) };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneTopBox)
};
} // namespace orvane
