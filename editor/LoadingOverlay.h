#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvane
{
/** The translucent waiting layer over the whole window while the skin is re-rendered: a message with dots that
    count up and a dashed frame. Always on top of its siblings. Message thread. */
class LoadingOverlay final : public juce::Component,
                             public juce::Timer
{
public:
    static constexpr const char* loadingText = "Updating the look";
    static constexpr int dotIntervalMs = 350;

    LoadingOverlay();
    ~LoadingOverlay() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    juce::String dots;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoadingOverlay)
};
} // namespace orvane
