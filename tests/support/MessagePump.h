#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// The framework's own step of its message loop (defined in juce_events); modal loops are off in this build.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace krevo::test
{
/** Runs the message loop on the calling (message) thread until done() holds or timeoutMs passes; returns done(). */
template <typename Condition>
bool pumpMessagesUntil (Condition&& done, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return done();
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

/** Runs the message loop for about durationMs. */
inline void pumpMessagesFor (int durationMs)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (durationMs);
    pumpMessagesUntil ([end] { return juce::Time::getMillisecondCounter() >= end; }, durationMs + 1000);
}
} // namespace krevo::test
