#pragma once

#include <juce_events/juce_events.h>

namespace krevo::test
{
/** Collects the action messages a broadcaster sends, in the order they arrive. */
struct MessageLog final : public juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }
    juce::StringArray messages;
};
} // namespace krevo::test
