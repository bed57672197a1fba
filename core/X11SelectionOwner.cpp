#include "core/X11SelectionOwner.h"

#include <juce_core/juce_core.h>

#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace krevo
{
namespace
{
// Only the X server stands between own() and its answer, never another program.
constexpr auto serverTimeout = std::chrono::seconds (5);

// The request's own header and a little room beside the bytes of one ChangeProperty.
constexpr size_t requestOverheadBytes = 64;

uint32_t internAtom (xcb_connection_t* connection, const char* name)
{
    const auto cookie = xcb_intern_atom (connection, 0, static_cast<uint16_t> (std::strlen (name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype (&std::free)> reply (
        xcb_intern_atom_reply (connection, cookie, nullptr), &std::free);
    return reply != nullptr ? reply->atom : 0;
}

/** ISO 8859-1, which the STRING target is: characters beyond it become question marks. */
std::string latin1Of (const std::string& utf8)
{
    const auto text = juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size()));
    std::string latin1;
    latin1.reserve (utf8.size());
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        latin1.push_back (static_cast<char> (c <= 0xff ? c : '?'));
    }
    return latin1;
}
} // namespace

X11SelectionOwner::X11SelectionOwner() = default;

X11SelectionOwner::~X11SelectionOwner()
{
    if (thread.joinable())
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            stopping = true;
        }
        wake();
        thread.join();
    }

    if (connection != nullptr)
        xcb_disconnect (connection); // the server drops the window and, with it, the selection

    for (const auto fd : wakeFds)
        if (fd >= 0)
            close (fd);
}

bool X11SelectionOwner::own (std::string text)
{
    // converted here, so the thread's part of the wait below is only the server's
    auto converted = latin1Of (text);

    std::unique_lock<std::mutex> guard (lock);
    if (connection == nullptr && ! connect())
        return false;
    if (stopping || text.size() > maxBytes)
        return false; // stopping: the connection broke and the thread has ended

    pendingUtf8 = std::move (text);
    pendingLatin1 = std::move (converted);
    const auto request = ++requested;
    wake();

    // The thread takes the clipboard as soon as the server has told it the time, which the selection is owned from.
    const auto answered =
        changed.wait_for (guard, serverTimeout, [&] { return settled >= request || stopping; }) && ! stopping;
    return answered && owning;
}

std::optional<std::string> X11SelectionOwner::ownText() const
{
    xcb_connection_t* c = nullptr;
    uint32_t ownWindow = 0, clipboard = 0;
    std::string text;
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (connection == nullptr || stopping || ! owning)
            return std::nullopt;

        c = connection;
        ownWindow = window;
        clipboard = atoms.clipboard;
        text = utf8;
    }

    // Asked of the server, not taken from the flag: another program may have taken the clipboard a moment ago, and
    // the owner's thread may not have heard of it yet. The connection lives as long as this object.
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype (&std::free)> reply (
        xcb_get_selection_owner_reply (c, xcb_get_selection_owner (c, clipboard), nullptr), &std::free);
    if (reply == nullptr || reply->owner != ownWindow)
        return std::nullopt;

    return text;
}

size_t X11SelectionOwner::largestText() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return maxBytes;
}

bool X11SelectionOwner::connect()
{
    int screenNumber = 0;
    auto* c = xcb_connect (nullptr, &screenNumber);
    if (xcb_connection_has_error (c) != 0)
    {
        xcb_disconnect (c);
        return false;
    }

    auto screens = xcb_setup_roots_iterator (xcb_get_setup (c));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next (&screens);
    if (screens.rem == 0)
    {
        xcb_disconnect (c);
        return false;
    }

    // an input-only window: it is never shown, it only holds the selection and hears of its own property changes
    window = xcb_generate_id (c);
    const uint32_t eventMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window (c, 0, window, screens.data->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                       XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &eventMask);

    atoms.clipboard = internAtom (c, "CLIPBOARD");
    atoms.targets = internAtom (c, "TARGETS");
    atoms.timestamp = internAtom (c, "TIMESTAMP");
    atoms.utf8String = internAtom (c, "UTF8_STRING");
    atoms.text = internAtom (c, "TEXT");
    atoms.string = XCB_ATOM_STRING;
    atoms.atom = XCB_ATOM_ATOM;
    atoms.integer = XCB_ATOM_INTEGER;
    atoms.ownedAt = internAtom (c, "KREVO_CLIPBOARD_TIME");

    const auto maxRequestBytes = static_cast<size_t> (xcb_get_maximum_request_length (c)) * 4;
    if (xcb_connection_has_error (c) != 0 || atoms.clipboard == 0 || atoms.ownedAt == 0
        || maxRequestBytes <= requestOverheadBytes)
    {
        xcb_disconnect (c);
        return false;
    }

    if (pipe2 (wakeFds, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        wakeFds[0] = wakeFds[1] = -1;
        xcb_disconnect (c);
        return false;
    }

    connection = c;
    try
    {
        thread = std::thread ([this] { run(); });
    }
    catch (const std::system_error&) // no thread to be had: nothing is copied, and the next copy tries again
    {
        connection = nullptr;
        xcb_disconnect (c);
        for (auto& fd : wakeFds)
        {
            close (fd);
            fd = -1;
        }
        return false;
    }

    maxBytes = maxRequestBytes - requestOverheadBytes;
    return true;
}

void X11SelectionOwner::wake()
{
    const char byte = 1;
    [[maybe_unused]] const auto written = write (wakeFds[1], &byte, 1); // a full pipe has woken it already
}

void X11SelectionOwner::run()
{
    uint64_t timeAskedFor = 0; // the own() call whose time the server was last asked for

    for (;;)
    {
        // Everything the connection has read is handled before waiting on its descriptor: events read along with a
        // reply sit in the library's queue, and the descriptor would not show them.
        while (auto* event = xcb_poll_for_event (connection))
        {
            handle (event);
            std::free (event);
        }

        {
            const std::lock_guard<std::mutex> guard (lock);
            if (stopping || xcb_connection_has_error (connection) != 0)
            {
                stopping = true;
                owning = false;
                changed.notify_all();
                return;
            }

            if (requested > timeAskedFor)
            {
                // An empty append changes nothing but brings a PropertyNotify with the server's time.
                timeAskedFor = requested;
                xcb_change_property (connection, XCB_PROP_MODE_APPEND, window, atoms.ownedAt, atoms.integer, 8, 0,
                                     nullptr);
            }
        }

        xcb_flush (connection);

        std::array<pollfd, 2> fds { { { xcb_get_file_descriptor (connection), POLLIN, 0 },
                                      { wakeFds[0], POLLIN, 0 } } };
        if (poll (fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            continue;

        if ((fds[1].revents & POLLIN) != 0)
        {
            std::array<char, 64> drained {};
            while (read (wakeFds[0], drained.data(), drained.size()) > 0)
            {
            }
        }
    }
}

void X11SelectionOwner::handle (const void* event)
{
    const auto type = static_cast<const xcb_generic_event_t*> (event)->response_type & 0x7f;

    if (type == XCB_SELECTION_REQUEST)
    {
        answer (event);
    }
    else if (type == XCB_SELECTION_CLEAR)
    {
        const auto* clear = static_cast<const xcb_selection_clear_event_t*> (event);
        const std::lock_guard<std::mutex> guard (lock);
        if (clear->selection == atoms.clipboard && clear->owner == window)
        {
            owning = false;
            utf8.clear();
            latin1.clear();
        }
    }
    else if (type == XCB_PROPERTY_NOTIFY)
    {
        const auto* notify = static_cast<const xcb_property_notify_event_t*> (event);
        if (notify->window != window || notify->atom != atoms.ownedAt)
            return;

        uint64_t request = 0;
        {
            const std::lock_guard<std::mutex> guard (lock);
            request = requested;
        }

        xcb_set_selection_owner (connection, window, atoms.clipboard, notify->time);
        const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype (&std::free)> reply (
            xcb_get_selection_owner_reply (connection, xcb_get_selection_owner (connection, atoms.clipboard), nullptr),
            &std::free);

        const std::lock_guard<std::mutex> guard (lock);
        owning = reply != nullptr && reply->owner == window;
        if (owning)
        {
            // the newest own() may have come since the time was asked for: its text is what the clipboard holds
            utf8 = pendingUtf8;
            latin1 = pendingLatin1;
            ownedSince = notify->time;
        }
        settled = request;
        changed.notify_all();
    }
    // errors (a requestor's window gone before its answer was written) need nothing
}

void X11SelectionOwner::answer (const void* event)
{
    const auto& request = *static_cast<const xcb_selection_request_event_t*> (event);
    // clients older than the current conventions name no property: the target's name is used
    const auto property = request.property != XCB_NONE ? request.property : request.target;
    auto answered = false;

    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto write = [&] (uint32_t type, uint8_t format, size_t count, const void* data)
        {
            xcb_change_property (connection, XCB_PROP_MODE_REPLACE, request.requestor, property, type, format,
                                 static_cast<uint32_t> (count), data);
            answered = true;
        };
        const std::array<uint32_t, 5> offered { atoms.targets, atoms.timestamp, atoms.utf8String, atoms.text,
                                                atoms.string };

        // a request from before the clipboard became ours asks for what the previous owner had
        if (! owning || request.owner != window || request.selection != atoms.clipboard
            || (request.time != XCB_CURRENT_TIME && request.time < ownedSince))
            answered = false;
        else if (request.target == atoms.targets)
            write (atoms.atom, 32, offered.size(), offered.data());
        else if (request.target == atoms.timestamp)
            write (atoms.integer, 32, 1, &ownedSince);
        else if (request.target == atoms.utf8String || request.target == atoms.text)
            write (atoms.utf8String, 8, utf8.size(), utf8.data());
        else if (request.target == atoms.string)
            write (atoms.string, 8, latin1.size(), latin1.data());
    }

    // The event is sent as the 32 bytes of the wire format, which the event structure does not fill.
    xcb_selection_notify_event_t notify {};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = answered ? property : XCB_NONE;

    std::array<char, 32> wire {};
    static_assert (sizeof (notify) <= wire.size());
    std::memcpy (wire.data(), &notify, sizeof (notify));
    xcb_send_event (connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, wire.data());
}
} // namespace krevo
