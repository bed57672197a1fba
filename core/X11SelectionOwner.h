#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct xcb_connection_t;

namespace krevo
{
/** Owns the X clipboard (the CLIPBOARD selection) with text, and answers other programs' requests for it from a
    connection and a thread of its own. Hosts (Qt's among them) ask the clipboard's owner for its content from their
    main thread and wait for the answer; an owner served by that same thread, as the framework's window is, would
    leave them waiting until they give up. Answers TARGETS, TIMESTAMP, UTF8_STRING, TEXT and STRING and refuses
    everything else. The connection is opened and the thread started by the first own(); both end with the object. */
class X11SelectionOwner final
{
public:
    X11SelectionOwner();
    ~X11SelectionOwner();

    /** Makes utf8 (UTF-8 text, taken as it is) the clipboard's content; waits only for the X server. False when
        there is no display, the text does not fit one reply or another program got the clipboard at once. */
    [[nodiscard]] bool own (std::string utf8);

    /** The clipboard's text when the X server says this owner holds it, so that a paste in this process takes it
        without waiting on the owner's thread, however busy that is; nothing when another program holds it. */
    [[nodiscard]] std::optional<std::string> ownText() const;

    /** The most bytes one answer can carry on this display (0 before the first own()): larger text is refused rather
        than sent in parts, which a Krevo state, a few kilobytes, never needs. */
    [[nodiscard]] size_t largestText() const;

private:
    struct Atoms
    {
        uint32_t clipboard = 0, targets = 0, timestamp = 0, utf8String = 0, text = 0, string = 0, atom = 0, integer = 0,
                 ownedAt = 0;
    };

    bool connect(); // with lock held
    void run();
    void handle (const void* event);
    void answer (const void* request);
    void wake();

    xcb_connection_t* connection = nullptr;
    uint32_t window = 0;
    Atoms atoms;
    size_t maxBytes = 0;
    int wakeFds[2] { -1, -1 };
    std::thread thread;

    // guards maxBytes and everything below: own() runs on the message thread, the answers on the owner's thread
    mutable std::mutex lock;
    std::condition_variable changed;
    std::string pendingUtf8, pendingLatin1; // handed to the thread by own(), waiting for the server's time
    uint64_t requested = 0, settled = 0; // own() calls made and answered by the thread
    bool owning = false;
    std::string utf8, latin1; // the content while owning
    uint32_t ownedSince = 0; // the server time the clipboard became ours
    bool stopping = false;
};
} // namespace krevo
