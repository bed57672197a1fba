#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace krevo
{
class X11SelectionOwner;

/** The system clipboard, for the settings Krevo copies and pastes as text. On Linux what Krevo copies is served by
    one process-wide X11SelectionOwner, with its own connection and thread, that lives as long as any Clipboard: so a
    host asking for the clipboard from its main thread is answered while that thread waits. Elsewhere it is the
    framework's clipboard. Message thread. */
class Clipboard final
{
public:
    /** How long a paste waits for the clipboard's owner: the owner may be the host, waiting on this very paste. */
    static constexpr int answerTimeoutMs = 750;

    Clipboard();
    ~Clipboard();

    /** Puts text on the clipboard; false when there is no clipboard to put it on or it was refused. */
    bool copyText (const juce::String& text);

    /** The clipboard's text as the UTF-8 bytes its owner gave, unchecked; an empty block when there is none, it is
        longer than limit bytes or the owner did not answer in time. */
    [[nodiscard]] juce::MemoryBlock readBytes (size_t limit) const;

private:
    std::shared_ptr<X11SelectionOwner> owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Clipboard)
};
} // namespace krevo
