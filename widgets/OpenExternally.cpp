#include "widgets/OpenExternally.h"

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/wait.h>
 #include <unistd.h>
#else
 #include <juce_events/juce_events.h>
#endif

namespace orvane
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
/** Starts xdg-open target detached from this process: the handler is a grandchild that init adopts, so a host
    never collects zombies or waits for a browser. A close-on-exec pipe reports whether the exec itself worked. */
bool launchDetached (const char* target)
{
    const char* const argv[] = { "xdg-open", target, nullptr };

    int report[2];
    if (::pipe2 (report, O_CLOEXEC) != 0)
        return false;

    const auto child = ::fork();
    if (child < 0)
    {
        ::close (report[0]);
        ::close (report[1]);
        return false;
    }

    if (child == 0)
    {
        // only async-signal-safe calls from here on: the host may have other threads
        const auto grandchild = ::fork();
        if (grandchild == 0)
        {
            ::execvp (argv[0], const_cast<char* const*> (argv));
            const int error = errno;
            [[maybe_unused]] const auto written = ::write (report[1], &error, sizeof (error));
            ::_exit (127);
        }

        ::_exit (grandchild > 0 ? 0 : 1);   // no handler was started when this fork failed
    }

    ::close (report[1]);

    int status = 0;
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}

    // end of file: the exec succeeded and closed the pipe; anything read is the exec's error
    int error = 0;
    ssize_t got = 0;
    do
        got = ::read (report[0], &error, sizeof (error));
    while (got < 0 && errno == EINTR);

    ::close (report[0]);
    return got == 0 && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
} // namespace
#endif

bool openExternally (const juce::String& target)
{
    if (target.trim().isEmpty() || target.startsWithChar ('-'))
        return false;

   #if JUCE_LINUX || JUCE_BSD
    return launchDetached (target.toRawUTF8());
   #else
    if (juce::File::isAbsolutePath (target))
        return juce::File (target).startAsProcess();

    return juce::URL (target).launchInDefaultBrowser();
   #endif
}
} // namespace orvane
