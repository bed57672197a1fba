// The window system's own declarations come first: the framework only exposes them to the file that asks before
// its module header is first included.
#if defined (__linux__) || defined (__FreeBSD__)
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif
#include <juce_gui_basics/juce_gui_basics.h>

#include "plugin/ClapMessageLoop.h"
#include "plugin/ClapHostExtension.h"

#include <algorithm>
#include <cstring>

#if JUCE_LINUX || JUCE_BSD
namespace juce
{
// Defined by the framework's Linux message loop: polls its descriptors without waiting and runs what is ready.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce
#endif

namespace krevo::clap
{
ClapMessageLoop::ClapMessageLoop (const clap_host_t& hostToUse) noexcept
    : host (hostToUse)
{
}

ClapMessageLoop::~ClapMessageLoop()
{
    detach();
}

void ClapMessageLoop::attach()
{
    if (attached)
        return;

    attached = true;
    threadCheck = hostExtension<clap_host_thread_check_t> (host, CLAP_EXT_THREAD_CHECK);

#if JUCE_LINUX || JUCE_BSD
    fdSupport = hostExtension<clap_host_posix_fd_support_t> (host, CLAP_EXT_POSIX_FD_SUPPORT);
    if (fdSupport != nullptr && (fdSupport->register_fd == nullptr || fdSupport->unregister_fd == nullptr))
        fdSupport = nullptr;

    timerSupport = hostExtension<clap_host_timer_support_t> (host, CLAP_EXT_TIMER_SUPPORT);
    if (timerSupport != nullptr && (timerSupport->register_timer == nullptr || timerSupport->unregister_timer == nullptr))
        timerSupport = nullptr;

    juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
    synchroniseFds();

    if (timerSupport != nullptr)
    {
        clap_id id = CLAP_INVALID_ID;
        if (timerSupport->register_timer (&host, idleTimerPeriodMs, &id))
            timerId = id;
    }
#endif
}

void ClapMessageLoop::detach()
{
    if (! attached)
        return;

    attached = false;

#if JUCE_LINUX || JUCE_BSD
    juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);

    if (timerSupport != nullptr && timerId != CLAP_INVALID_ID)
        timerSupport->unregister_timer (&host, timerId);

    if (fdSupport != nullptr)
        for (const auto fd : registeredFds)
            fdSupport->unregister_fd (&host, fd);
#endif

    timerId = CLAP_INVALID_ID;
    registeredFds.clear();
}

void ClapMessageLoop::onFd (int fd, clap_posix_fd_flags_t)
{
#if JUCE_LINUX || JUCE_BSD
    if (std::find (registeredFds.begin(), registeredFds.end(), fd) != registeredFds.end())
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
#else
    juce::ignoreUnused (fd);
#endif
}

bool ClapMessageLoop::onTimer (clap_id id)
{
    if (id == CLAP_INVALID_ID || id != timerId)
        return false;

    // Without descriptor support the timer is the only pump; with it, this catches anything registered late.
    dispatchPending();
    return true;
}

void ClapMessageLoop::onMainThread()
{
    if (fdsChanged.exchange (false))
        synchroniseFds();
}

#if JUCE_LINUX || JUCE_BSD
void ClapMessageLoop::fdCallbacksChanged()
{
    const auto onMain = threadCheck != nullptr && threadCheck->is_main_thread != nullptr
                            ? threadCheck->is_main_thread (&host)
                            : juce::MessageManager::existsAndIsCurrentThread();

    if (onMain)
    {
        synchroniseFds();
        return;
    }

    fdsChanged = true;
    if (host.request_callback != nullptr)
        host.request_callback (&host);
}
#endif

void ClapMessageLoop::serveQueuedWindowEvents()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;

    auto* x11 = juce::X11Symbols::getInstance();
    const auto queued = [&]
    {
        // Only what is in the queue already: no request to the server, so an idle tick costs nothing.
        const juce::XWindowSystemUtilities::ScopedXLock xLock;
        return x11->xEventsQueued (display, QueuedAlready);
    }();

    // The framework's handler for the connection takes everything queued and whatever else has arrived.
    if (queued > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x11->xConnectionNumber (display));
#endif
}

void ClapMessageLoop::synchroniseFds()
{
#if JUCE_LINUX || JUCE_BSD
    if (! attached || fdSupport == nullptr)
        return;

    const auto wanted = juce::LinuxEventLoopInternal::getRegisteredFds();

    for (auto it = registeredFds.begin(); it != registeredFds.end();)
    {
        if (std::find (wanted.begin(), wanted.end(), *it) == wanted.end())
        {
            fdSupport->unregister_fd (&host, *it);
            it = registeredFds.erase (it);
        }
        else
        {
            ++it;
        }
    }

    for (const auto fd : wanted)
        if (std::find (registeredFds.begin(), registeredFds.end(), fd) == registeredFds.end()
            && fdSupport->register_fd (&host, fd, CLAP_POSIX_FD_READ | CLAP_POSIX_FD_ERROR))
            registeredFds.push_back (fd);
#endif
}

void ClapMessageLoop::dispatchPending()
{
#if JUCE_LINUX || JUCE_BSD
    // Bounded, so a flood of messages cannot hold the host's main thread.
    for (int round = 0; round < 64; ++round)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;
#endif
}
} // namespace krevo::clap
