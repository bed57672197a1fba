#include "core/X11SelectionReader.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstring>
#include <memory>

#include <poll.h>

namespace krevo
{
namespace
{
struct Connection
{
    Connection() : c (xcb_connect (nullptr, &screenNumber)) {}
    ~Connection() { xcb_disconnect (c); } // the server drops our window with it

    Connection (const Connection&) = delete;
    Connection& operator= (const Connection&) = delete;

    uint32_t atom (const char* name) const
    {
        const auto cookie = xcb_intern_atom (c, 0, static_cast<uint16_t> (std::strlen (name)), name);
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype (&std::free)> reply (
            xcb_intern_atom_reply (c, cookie, nullptr), &std::free);
        return reply != nullptr ? reply->atom : 0;
    }

    int screenNumber = 0;
    xcb_connection_t* c;
};

/** Waits for the SelectionNotify sent to window, handling nothing else; nullptr when the deadline passed first. */
std::unique_ptr<xcb_selection_notify_event_t, decltype (&std::free)>
waitForAnswer (xcb_connection_t* c, uint32_t window, std::chrono::steady_clock::time_point deadline)
{
    for (;;)
    {
        // whatever the library has already read comes first: the descriptor would not show it again
        while (auto* event = xcb_poll_for_event (c))
        {
            if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY
                && reinterpret_cast<xcb_selection_notify_event_t*> (event)->requestor == window)
                return { reinterpret_cast<xcb_selection_notify_event_t*> (event), &std::free };
            std::free (event);
        }

        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || xcb_connection_has_error (c) != 0)
            return { nullptr, &std::free };

        pollfd fd { xcb_get_file_descriptor (c), POLLIN, 0 };
        poll (&fd, 1, static_cast<int> (left.count()) + 1);
    }
}
} // namespace

juce::MemoryBlock X11SelectionReader::read (size_t limit, int answerTimeoutMs)
{
    const Connection connection;
    auto* c = connection.c;
    if (xcb_connection_has_error (c) != 0)
        return {};

    auto screens = xcb_setup_roots_iterator (xcb_get_setup (c));
    for (int i = 0; i < connection.screenNumber && screens.rem > 0; ++i)
        xcb_screen_next (&screens);
    if (screens.rem == 0)
        return {};

    const auto clipboard = connection.atom ("CLIPBOARD"), utf8String = connection.atom ("UTF8_STRING"),
               property = connection.atom ("KREVO_CLIPBOARD_TEXT");
    if (clipboard == 0 || utf8String == 0 || property == 0)
        return {};

    // The owner writes its answer into a property of a window of ours: an input-only one, never shown.
    const auto window = xcb_generate_id (c);
    xcb_create_window (c, 0, window, screens.data->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                       XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_convert_selection (c, window, clipboard, utf8String, property, XCB_CURRENT_TIME);
    xcb_flush (c);

    const auto answer =
        waitForAnswer (c, window, std::chrono::steady_clock::now() + std::chrono::milliseconds (answerTimeoutMs));
    if (answer == nullptr || answer->property == XCB_NONE)
        return {};

    // One more than the limit in 32-bit units, so a longer answer shows as bytes left over. Nothing is deleted: an
    // owner answering in parts would take that as the sign to send the next one.
    const auto units = static_cast<uint32_t> (std::min<size_t> (limit / 4 + 1, UINT32_MAX));
    const std::unique_ptr<xcb_get_property_reply_t, decltype (&std::free)> reply (
        xcb_get_property_reply (
            c, xcb_get_property (c, 0, window, answer->property, XCB_GET_PROPERTY_TYPE_ANY, 0, units), nullptr),
        &std::free);
    if (reply == nullptr || reply->type != utf8String || reply->format != 8 || reply->bytes_after != 0)
        return {};

    const auto size = static_cast<size_t> (xcb_get_property_value_length (reply.get()));
    if (size > limit)
        return {};

    return juce::MemoryBlock (xcb_get_property_value (reply.get()), size);
}
} // namespace krevo
