#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

namespace krevo::test
{
/** Text in the frame of a host state blob (magic number, length, bytes, a closing zero); lengthError puts the
    length field off by that many bytes, as a damaged blob would. */
inline juce::MemoryBlock framedState (std::string_view text, int lengthError = 0)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (text.size()) + lengthError);
    out.write (text.data(), text.size());
    out.writeByte (0);
    return block;
}
} // namespace krevo::test
