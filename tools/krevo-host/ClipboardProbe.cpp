/*
 * Counts new owners of the X clipboard and asks the current owner for its targets, over a
 * connection of its own. The constructor sets `problem` or subscribes to XFixes owner notices on
 * the root window and makes an unmapped 1x1 window to receive the reply; while `problem` is set,
 * both methods return their defaults. `ownerChanges` drains the queued notices into a running
 * count. `askTargets` requests TARGETS into a property on that window, waits for SelectionNotify
 * or the timeout, then reads the atoms back as names.
 */
#include "tools/krevo-host/ClipboardProbe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <chrono>

#include <poll.h>

namespace krevo::host
{
ClipboardProbe::ClipboardProbe()
{
    display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        problem = "cannot open the display to watch the clipboard";
        return;
    }

    int errorBase = 0;
    if (! XFixesQueryExtension (display, &fixesEventBase, &errorBase))
    {
        problem = "the display has no XFixes extension, so the clipboard's owner cannot be watched";
        return;
    }

    window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0); // never shown
    clipboard = XInternAtom (display, "CLIPBOARD", False);
    targets = XInternAtom (display, "TARGETS", False);
    property = XInternAtom (display, "KREVO_HOST_TARGETS", False);
    XFixesSelectSelectionInput (display, DefaultRootWindow (display), clipboard, XFixesSetSelectionOwnerNotifyMask);
    // XSync makes the subscription active before the constructor returns, so later owner changes
    // are reported.
    XSync (display, False);
}

ClipboardProbe::~ClipboardProbe()
{
    if (display == nullptr)
        return;

    // The window stays 0 when XFixes is missing, because the constructor returned before making
    // it.
    if (window != 0)
        XDestroyWindow (display, window);
    XCloseDisplay (display);
}

int ClipboardProbe::ownerChanges()
{
    if (display == nullptr || ! problem.empty())
        return changes;

    // reads what the server has sent as well as what is queued
    XEvent event {};
    // The count is cumulative across calls, so callers compare the value before and after an
    // action.
    while (XCheckTypedEvent (display, fixesEventBase + XFixesSelectionNotify, &event))
        ++changes;
    return changes;
}

ClipboardProbe::Answer ClipboardProbe::askTargets()
{
    Answer answer;
    if (display == nullptr || ! problem.empty())
        return answer;

    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds (answerTimeoutMs);
    XConvertSelection (display, clipboard, targets, property, window, CurrentTime);
    XFlush (display);

    XEvent event {};
    for (;;)
    {
        if (XCheckTypedWindowEvent (display, window, SelectionNotify, &event))
        {
            answer.answered = true;
            break;
        }

        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;

        pollfd fd { ConnectionNumber (display), POLLIN, 0 };
        // The extra millisecond keeps poll from returning just before the deadline.
        // QueuedAfterReading pulls waiting bytes into the queue so the next check can find the
        // reply.
        if (poll (&fd, 1, static_cast<int> (left.count()) + 1) > 0)
            XEventsQueued (display, QueuedAfterReading);
    }

    answer.milliseconds = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    // A None property means the owner refused, so targets stays empty.
    if (! answer.answered || event.xselection.property == None)
        return answer;

    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Passing True deletes the property once it is read, and 1024 caps the reply at 1024 atoms.
    if (XGetWindowProperty (display, window, property, 0, 1024, True, AnyPropertyType, &type, &format, &count, &after,
                            &data)
            == Success
        && type == XA_ATOM && format == 32)
    {
        const auto* atoms = reinterpret_cast<const Atom*> (data); // format 32 comes as longs
        for (unsigned long i = 0; i < count; ++i)
        {
            if (auto* name = XGetAtomName (display, atoms[i]))
            {
                answer.targets.emplace_back (name);
                XFree (name);
            }
        }
    }

    if (data != nullptr)
        XFree (data);
    return answer;
}
} // namespace krevo::host
