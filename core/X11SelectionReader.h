#pragma once

#include <juce_core/juce_core.h>

namespace krevo
{
/** Reads the X clipboard's text (the CLIPBOARD selection as UTF8_STRING) over a connection of its own, as bytes as
    they came. The owner is another program and may be slow, hostile or the host itself, whose main thread may be the
    one reading: so every wait ends after a deadline, and the size read is capped. */
class X11SelectionReader final
{
public:
    /** The bytes the clipboard's owner answered, or an empty block when there is no display, no owner, no text, a
        refusal, an answer of another type or format, more than limit bytes, an answer in parts (which only text far
        larger than a Krevo state needs) or no answer within answerTimeoutMs. */
    [[nodiscard]] static juce::MemoryBlock read (size_t limit, int answerTimeoutMs);
};
} // namespace krevo
