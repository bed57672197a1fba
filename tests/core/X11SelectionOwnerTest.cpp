/*
 * Tests a clipboard owner by acting as another program on a second xcb connection. Requestor asks
 * the server to convert CLIPBOARD to a target, polls its own connection for the SelectionNotify,
 * and reads the answer property back as type, format and bytes. Each test first hands text to the
 * owner through own, then converts through the Requestor. The tests cover which targets are served
 * or refused, taking the selection back after another window took it, and the size limit that
 * largestText reports.
 */
#include "core/X11SelectionOwner.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <poll.h>

// Asks the owner for each target as another program would, from this thread, which serves nothing meanwhile: every
// answer that comes, comes from the owner's own thread.
namespace
{
// xcb hands out replies and events as malloc'd blocks, so std::free is the deleter that releases
// them.
template <typename T>
using Reply = std::unique_ptr<T, decltype (&std::free)>;

// One answer property: its type atom's name, its format (bits per item) and its raw value bytes;
// left empty with format 0 when the property could not be read.
struct Converted
{
    std::string type;
    int format = 0;
    std::string bytes;
};

/** A program on a connection of its own that converts the clipboard to targets. */
class Requestor
{
public:
    Requestor() : connection (xcb_connect (nullptr, nullptr))
    {
        const auto* screen = xcb_setup_roots_iterator (xcb_get_setup (connection)).data;
        window = xcb_generate_id (connection);
        // A 1x1 input-only window that is never mapped; it only serves as the requestor that
        // receives the answer property and the SelectionNotify.
        xcb_create_window (connection, 0, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                           XCB_COPY_FROM_PARENT, 0, nullptr);
    }

    ~Requestor() { xcb_disconnect (connection); }

    uint32_t atom (const std::string& name)
    {
        const Reply<xcb_intern_atom_reply_t> reply (
            xcb_intern_atom_reply (connection,
                                   xcb_intern_atom (connection, 0, static_cast<uint16_t> (name.size()), name.c_str()),
                                   nullptr),
            &std::free);
        // Gives 0 (None) when the server sends no reply.
        return reply != nullptr ? reply->atom : 0;
    }

    std::string name (uint32_t atom)
    {
        const Reply<xcb_get_atom_name_reply_t> reply (
            xcb_get_atom_name_reply (connection, xcb_get_atom_name (connection, atom), nullptr), &std::free);
        return reply != nullptr ? std::string (xcb_get_atom_name_name (reply.get()),
                                               static_cast<size_t> (xcb_get_atom_name_name_length (reply.get())))
                                : std::string();
    }

    /** The answer to a conversion; nullopt for a refusal. Waits for the answer however long a loaded machine takes
        (up to a minute, so a broken owner fails the test instead of hanging it). */
    std::optional<Converted> convert (const std::string& target)
    {
        // Every conversion uses the same property, which is safe because the get_property below
        // deletes it after reading.
        const auto property = atom ("KREVO_TEST_ANSWER");
        xcb_convert_selection (connection, window, atom ("CLIPBOARD"), atom (target), property, XCB_CURRENT_TIME);
        xcb_flush (connection);

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (1);
        Reply<xcb_generic_event_t> event (nullptr, &std::free);
        // The 0x7f mask drops the bit that marks an event sent by another client, which is how a
        // selection owner's SelectionNotify arrives; events of any other kind are discarded.
        while (event == nullptr || (event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
        {
            event.reset (xcb_poll_for_event (connection));
            if (event == nullptr)
            {
                if (std::chrono::steady_clock::now() > deadline)
                {
                    ADD_FAILURE() << "no answer for " << target;
                    return std::nullopt;
                }
                // Waits at most 100 ms for input, so the one-minute deadline is checked about ten
                // times a second.
                pollfd fd { xcb_get_file_descriptor (connection), POLLIN, 0 };
                poll (&fd, 1, 100);
            }
        }

        const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&> (*event);
        EXPECT_EQ (name (notify.target), target);
        // A None property is the owner's refusal of this target.
        if (notify.property == XCB_NONE)
            return std::nullopt;

        // delete=1 removes the property once read; the length limit is 1<<20 32-bit units, 4 MiB.
        const Reply<xcb_get_property_reply_t> reply (
            xcb_get_property_reply (
                connection,
                xcb_get_property (connection, 1, window, notify.property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
                nullptr),
            &std::free);
        if (reply == nullptr)
            return Converted {};

        return Converted { name (reply->type), reply->format,
                           std::string (static_cast<const char*> (xcb_get_property_value (reply.get())),
                                        static_cast<size_t> (xcb_get_property_value_length (reply.get()))) };
    }

    xcb_connection_t* connection;
    uint32_t window = 0;
};

struct TargetCase
{
    const char* target;
    const char* type; // nullptr: refused
    int format;
    std::string bytes; // empty: not compared
};

// Holds multi-byte UTF-8 sequences, so the expected STRING answer below differs from the UTF-8
// one.
const std::string copiedText = "<Krevo_SETTINGS Name=\"Gr\xc3\xbc\xc3\x9f"
                               "e \xe2\x82\xac\"/>";
} // namespace

TEST (X11SelectionOwner, AnswersEachTargetItOffersAndRefusesTheRest)
{
    krevo::X11SelectionOwner owner;
    ASSERT_TRUE (owner.own (copiedText));
    Requestor other;

    // TEXT is expected back as UTF8_STRING. TIMESTAMP's bytes are not compared, and a nullptr type
    // means the target must be refused.
    const TargetCase cases[] = {
        { "UTF8_STRING", "UTF8_STRING", 8, copiedText },
        { "TEXT", "UTF8_STRING", 8, copiedText },
        { "STRING", "STRING", 8,
          "<Krevo_SETTINGS Name=\"Gr\xfc\xdf"
          "e ?\"/>" }, // Latin-1: the euro sign has none
        { "TIMESTAMP", "INTEGER", 32, {} },
        { "image/png", nullptr, 0, {} },
        { "MULTIPLE", nullptr, 0, {} },
        { "text/uri-list", nullptr, 0, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target);
        const auto answer = other.convert (c.target);
        // A refusal where an answer was expected, or the reverse, stops the test, because the
        // remaining checks would read a missing answer.
        ASSERT_EQ (answer.has_value(), c.type != nullptr);
        if (! answer)
            continue;
        EXPECT_EQ (answer->type, c.type);
        EXPECT_EQ (answer->format, c.format);
        if (! c.bytes.empty())
        {
            EXPECT_EQ (answer->bytes, c.bytes);
        }
    }

    const auto targets = other.convert ("TARGETS");
    ASSERT_TRUE (targets.has_value());
    ASSERT_EQ (targets->type, "ATOM");
    std::string names;
    // ATOM data has format 32: four bytes per atom, read with memcpy in the client's byte order;
    // any trailing partial group is ignored.
    for (size_t i = 0; i + 4 <= targets->bytes.size(); i += 4)
    {
        uint32_t atom = 0;
        std::memcpy (&atom, targets->bytes.data() + i, 4);
        names += other.name (atom) + " ";
    }
    // The owner must list exactly these targets, in this order.
    EXPECT_EQ (names, "TARGETS TIMESTAMP UTF8_STRING TEXT STRING ");
}

TEST (X11SelectionOwner, TakesTheClipboardBackAfterAnotherProgramTookIt)
{
    krevo::X11SelectionOwner owner;
    ASSERT_TRUE (owner.own ("first"));
    Requestor other;

    // the other program copies (the round trip makes sure the server has done it before we copy again)
    const auto clipboard = other.atom ("CLIPBOARD");
    xcb_set_selection_owner (other.connection, other.window, clipboard, XCB_CURRENT_TIME);
    const Reply<xcb_get_selection_owner_reply_t> taken (
        xcb_get_selection_owner_reply (other.connection, xcb_get_selection_owner (other.connection, clipboard),
                                       nullptr),
        &std::free);
    ASSERT_NE (taken, nullptr);
    // The reply confirms the server made the other window the owner before the test calls own
    // again.
    ASSERT_EQ (taken->owner, other.window);

    ASSERT_TRUE (owner.own ("again"));
    const auto answer = other.convert ("UTF8_STRING");
    ASSERT_TRUE (answer.has_value());
    // Getting "again" shows that own took the selection back and now serves the new text.
    EXPECT_EQ (answer->bytes, "again");
}

TEST (X11SelectionOwner, RefusesTextLargerThanOneAnswer)
{
    krevo::X11SelectionOwner owner;
    ASSERT_TRUE (owner.own ("small"));
    // Text one byte longer than largestText is refused, while text of exactly that length is
    // accepted.
    EXPECT_FALSE (owner.own (std::string (owner.largestText() + 1, 'a')));
    EXPECT_TRUE (owner.own (std::string (owner.largestText(), 'a')));
}
