#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvane
{
/** The unread-count badge on the notification bell: a red rounded box with the count, nothing while the count
    is 0 or less. Takes no clicks. Message thread. */
class OrvaneTopNotificationAmount final : public juce::Component
{
public:
    OrvaneTopNotificationAmount();
    ~OrvaneTopNotificationAmount() override;

    void paint (juce::Graphics&) override;

    int cornerSize = 1;
    int count = 0;
    juce::Colour fillColour { 0xffe74f47 };
    juce::Colour textColour { juce::Colours::white.darker (0.05f) };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneTopNotificationAmount)
};
} // namespace orvane
