#pragma once

#include <algorithm>
#include <cstring>

#include <juce_audio_basics/juce_audio_basics.h>

namespace krevo
{
/** A juce::MidiBuffer whose memory is reserved up front and then filled in time order on the audio thread: append
    puts an event after the last at a constant cost, where MidiBuffer::addEvent searches from the start for every
    event, and leaves out an event that would not fit, as growing the memory would allocate. */
class ReservedMidiBuffer final : public juce::MidiBuffer
{
public:
    /** Off the audio thread: empties the buffer and makes room for at least this many bytes of events (an event
        takes 6 bytes more than its message). */
    void reserve (int bytes)
    {
        // exactly this much: ensureSize would add half as much again, and these buffers are large
        capacityBytes = std::max (capacityBytes, bytes);
        data.resize (capacityBytes);
        data.minimiseStorageOverheads();
        data.clearQuick();
    }

    /** Puts an event after the last one; samplePosition must be at or after the last event's. Returns false, and
        leaves the buffer alone, for an event that does not fit or has no bytes. */
    bool append (const juce::uint8* bytes, int numBytes, int samplePosition) noexcept
    {
        if (bytes == nullptr || numBytes <= 0 || numBytes > 0xffff)
            return false;

        // the buffer's own layout, as addEvent writes it: the time as int32, the length as uint16, the bytes
        constexpr auto headerBytes = static_cast<int> (sizeof (juce::int32) + sizeof (juce::uint16));
        const auto used = data.size();
        if (capacityBytes - used < headerBytes + numBytes)
            return false;

        data.insertMultiple (used, 0, headerBytes + numBytes); // within the reserved memory: no allocation
        auto* item = data.getRawDataPointer() + used;
        juce::writeUnaligned<juce::int32> (item, samplePosition);
        juce::writeUnaligned<juce::uint16> (item + sizeof (juce::int32), static_cast<juce::uint16> (numBytes));
        std::memcpy (item + headerBytes, bytes, static_cast<size_t> (numBytes));
        return true;
    }

    bool append (const juce::MidiMessage& message, int samplePosition) noexcept
    {
        return append (message.getRawData(), message.getRawDataSize(), samplePosition);
    }

    bool append (const juce::MidiMessageMetadata& event) noexcept
    {
        return append (event.data, event.numBytes, event.samplePosition);
    }

private:
    int capacityBytes = 0;
};
} // namespace krevo
