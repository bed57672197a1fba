#pragma once

#include "plugin/ClapAbi.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

#include <atomic>
#include <vector>

namespace krevo::clap
{
/** Runs the framework's message loop on the host's main thread for one plug-in instance: every file descriptor
    the framework watches (its message queue, later the window system's connection) is registered with the
    host's posix-fd-support, and a timer from the host's timer-support drains whatever is pending as a fallback.
    Window-system events read ahead into the client library's queue are handled after every call of the host's
    (serveQueuedWindowEvents), those read by another thread at the next timer tick. Change messages, framework
    timers and the editor all depend on it. Main thread only, except
    `fdCallbacksChanged`, which may arrive on any thread and is forwarded through the host's main-thread callback. */
class ClapMessageLoop final
#if JUCE_LINUX || JUCE_BSD
    : private juce::LinuxEventLoopInternal::Listener
#endif
{
public:
    explicit ClapMessageLoop (const clap_host_t& host) noexcept;
    ~ClapMessageLoop();

    /** Main thread: registers the framework's descriptors and the idle timer with the host. */
    void attach();

    /** Main thread: takes every registration back; the host calls nothing of ours afterwards. */
    void detach();

    /** Main thread: the host saw activity on one of our descriptors. */
    void onFd (int fd, clap_posix_fd_flags_t flags);

    /** Main thread: one of the host's timers fired; false when the id is not ours. */
    bool onTimer (clap_id timerId);

    /** Main thread: applies a descriptor change reported from another thread. */
    void onMainThread();

    /** Main thread: handles the window-system events that the client library has already read from the connection.
        Any request that waits for the server's answer (an image, a property, a pointer query, a sync) reads what
        arrived before it into the library's queue, where the descriptor the host watches no longer shows it; so
        after each piece of work the host gives us, what was read meanwhile is handled now, not at the next event. */
    void serveQueuedWindowEvents();

    static constexpr uint32_t idleTimerPeriodMs = 20;

private:
#if JUCE_LINUX || JUCE_BSD
    void fdCallbacksChanged() override;
#endif
    void synchroniseFds();
    void dispatchPending();

    const clap_host_t& host;
    const clap_host_posix_fd_support_t* fdSupport = nullptr;
    const clap_host_timer_support_t* timerSupport = nullptr;
    const clap_host_thread_check_t* threadCheck = nullptr;
    std::vector<int> registeredFds;                   // main thread
    clap_id timerId = CLAP_INVALID_ID;                // main thread
    bool attached = false;                            // main thread
    std::atomic<bool> fdsChanged { false };           // any thread -> main thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClapMessageLoop)
};
} // namespace krevo::clap
