/*
 * Checks that a reserved ReservedMidiBuffer takes appended events without heap allocation and
 * reads them back exactly as a juce::MidiBuffer filled by addEvent would. It also checks that an
 * event too large for the remaining room is refused while earlier events are kept, and that clear
 * keeps the reserved room.
 */
#include "engine/ReservedMidiBuffer.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace
{
using Event = std::tuple<int, std::vector<juce::uint8>>;

// Flattens a buffer into (sample position, bytes) pairs in iteration order, so two buffers compare
// by content, order and timing.
std::vector<Event> eventsOf (const juce::MidiBuffer& midi)
{
    std::vector<Event> events;
    for (const auto metadata : midi)
        events.emplace_back (metadata.samplePosition,
                             std::vector<juce::uint8> (metadata.data, metadata.data + metadata.numBytes));
    return events;
}
} // namespace

TEST (ReservedMidiBuffer, AppendedEventsReadBackAsAddedOnesWithoutAllocating)
{
    const juce::uint8 sysEx[] { 0xf0, 0x7d, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xf7 };
    const auto noteOn = juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (100));
    const auto noteOff = juce::MidiMessage::noteOff (2, 61);

    juce::MidiBuffer added;
    added.addEvent (noteOn, -3);
    added.addEvent (noteOn, 0);
    added.addEvent (noteOff, 0); // after the note-on of its sample, as added
    // A thirteen-byte sysex between short messages checks that variable-length events are packed
    // and read back intact.
    added.addEvent (sysEx, static_cast<int> (sizeof (sysEx)), 17);
    added.addEvent (noteOff, 4095);

    krevo::ReservedMidiBuffer appended;
    appended.reserve (1024);
    {
        const krevo::test::AllocationCounter counter;
        // Each event is appended straight from the MidiBuffer's iterator metadata, under the
        // counter, so any allocation inside append shows up as a nonzero count.
        for (const auto metadata : added)
            EXPECT_TRUE (appended.append (metadata));
        EXPECT_EQ (counter.count(), 0u);
    }

    EXPECT_EQ (eventsOf (appended), eventsOf (added));
    EXPECT_EQ (appended.getLastEventTime(), 4095);
}

TEST (ReservedMidiBuffer, AnEventPastTheReservedRoomIsLeftOutAndTheRestKept)
{
    const auto noteOn = juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (100));
    krevo::ReservedMidiBuffer midi;
    midi.reserve (2 * 9); // two note-ons: 6 bytes of time and length and 3 of message each

    EXPECT_TRUE (midi.append (noteOn, 1));
    EXPECT_TRUE (midi.append (noteOn, 2));
    // The third note-on would need nine more bytes than the eighteen reserved, so it is refused.
    EXPECT_FALSE (midi.append (noteOn, 3));
    // A null pointer with three bytes at position 4 is also refused.
    EXPECT_FALSE (midi.append (nullptr, 3, 4));
    EXPECT_EQ (midi.getNumEvents(), 2);

    // clearing keeps the room
    midi.clear();
    // The counter is created after clear, so it counts only the two appends into the kept room.
    const krevo::test::AllocationCounter counter;
    EXPECT_TRUE (midi.append (noteOn, 5));
    EXPECT_TRUE (midi.append (noteOn, 6));
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_EQ (midi.getNumEvents(), 2);
}
