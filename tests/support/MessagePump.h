#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// The framework's own step of its message loop (defined in juce_events); modal loops are off in this build.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace krevo::test
{
/** How long a test waits for something that must come: long, so that only its absence, never a busy machine, runs
    it out. */
inline constexpr int eventDeadlineMs = 60000;

/** Runs the message loop on the calling (message) thread until done() holds or timeoutMs passes; returns done(). */
template <typename Condition>
bool pumpMessagesUntil (Condition&& done, int timeoutMs = eventDeadlineMs)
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

/** Runs the message loop for about durationMs, and then until no message is left waiting: what was posted before is
    delivered even when the thread did not get to run for the whole while. */
inline void pumpMessagesFor (int durationMs)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (durationMs);
    pumpMessagesUntil ([end] { return juce::Time::getMillisecondCounter() >= end; }, durationMs + 1000);

    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}
} // namespace krevo::test
