#pragma once

#include <string>
#include <vector>

struct _XDisplay;

namespace krevo::host
{
/** Watches the X clipboard as Qt's clipboard does: it hears of every new owner (through the XFixes extension) and
    asks the owner for its targets from the calling thread, waiting for the answer with nothing else served
    meanwhile. A plug-in whose clipboard owner runs on the host's main thread cannot answer then. Its own connection
    to the display, so the editor's events stay where they are. */
class ClipboardProbe final
{
public:
    /** The wait Qt gives a clipboard owner before it gives up. */
    static constexpr int answerTimeoutMs = 5000;

    ClipboardProbe();
    ~ClipboardProbe();

    ClipboardProbe (const ClipboardProbe&) = delete;
    ClipboardProbe& operator= (const ClipboardProbe&) = delete;

    /** An error text when the display or its XFixes extension cannot be used, else empty. */
    [[nodiscard]] const std::string& error() const { return problem; }

    /** How many times the clipboard has got an owner since the probe began (its own taking of it aside). */
    [[nodiscard]] int ownerChanges();

    struct Answer
    {
        bool answered = false;
        double milliseconds = 0.0; // from the request to its answer, or the whole wait
        std::vector<std::string> targets; // empty when the owner refused
    };

    /** Asks the clipboard's owner for its TARGETS and blocks the calling thread until the answer or the timeout. */
    [[nodiscard]] Answer askTargets();

private:
    _XDisplay* display = nullptr;
    unsigned long window = 0, clipboard = 0, targets = 0, property = 0;
    int fixesEventBase = 0;
    int changes = 0;
    std::string problem;
};
} // namespace krevo::host
