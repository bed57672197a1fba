/*
 * Collects one chunk's MIDI into a juce::MidiBuffer by writing MidiBuffer records straight into
 * the byte storage that prepare sized, so the audio thread never allocates. add moves any earlier
 * offset up to the last one so offsets never go backwards. It takes ordinary messages up to
 * ordinaryBytes and releases up to ordinaryBytes + releaseBytes. Past that it switches to
 * remembering releases as bits per channel and key. finish writes those remembered releases at the
 * last remembered offset, using the room up to maximumChunkMidiBytes, and forget resets the bits.
 * The expected order is prepare once, then clear, add for each event and finish for each chunk.
 */
#include "plugin/ChunkMidiBuffer.h"

#include <algorithm>
#include <cstring>

namespace krevo::clap
{
namespace
{
// none marks a message that may be dropped in a flood; each other kind maps to one bit field that
// remember sets.
enum class Release
{
    none,
    noteOff,
    allNotesOff,
    allSoundOff,
    sustainOff,
    sostenutoOff,
};

/** What a message ends, if anything: the messages that must never be lost to a flood. */
Release releaseKind (const juce::uint8* bytes, int size) noexcept
{
    // Only three-byte messages are checked, so sysex and one- or two-byte messages are never
    // releases.
    if (size != 3)
        return Release::none;

    const auto type = bytes[0] & 0xf0;

    // A note-on with velocity 0 counts as a note-off; for example 0x91 60 0 ends key 60 on channel
    // index 1.
    if (type == 0x80 || (type == 0x90 && bytes[2] == 0))
        return Release::noteOff;

    if (type != 0xb0)
        return Release::none;

    switch (bytes[1])
    {
        // Pedal values below 64 count as letting go; 64 and above is pressed and is treated as an
        // ordinary message.
        case 64: return bytes[2] < 64 ? Release::sustainOff : Release::none;
        case 66: return bytes[2] < 64 ? Release::sostenutoOff : Release::none;
        case 120: return Release::allSoundOff;
        case 123: return Release::allNotesOff;
        default: return Release::none;
    }
}
} // namespace

void ChunkMidiBuffer::prepare()
{
    // reserved exactly: the framework's ensureSize adds half as much again
    buffer.data.resize (maximumChunkMidiBytes);
    buffer.data.minimiseStorageOverheads();
    buffer.clear();
    // Recorded so that append can tell whether the processor has since swapped the buffer's
    // storage away.
    reservedStorage = buffer.data.begin();
    forget();
    lastOffset = 0;
}

void ChunkMidiBuffer::clear() noexcept
{
    buffer.clear();
    lastOffset = 0;

    if (remembering)
        forget();
}

void ChunkMidiBuffer::add (const juce::uint8* bytes, int size, int sampleOffset) noexcept
{
    if (bytes == nullptr || size <= 0 || size > maximumMessageBytes)
        return;

    // Example: offsets 10 and then 4 are both stored at 10, and lastOffset stays 10.
    const auto offset = std::max (sampleOffset, lastOffset);
    lastOffset = offset;
    const auto release = releaseKind (bytes, size);

    if (release == Release::none)
    {
        // While remembering, ordinary messages are dropped without trying to append them.
        if (! remembering)
            append (bytes, size, offset, ordinaryBytes);

        return;
    }

    // Once one release is remembered, the later ones are too, so none of them comes before an earlier one.
    if (! remembering && append (bytes, size, offset, ordinaryBytes + releaseBytes))
        return;

    remembering = true;
    // Each remembered release moves the offset to the latest one, so finish writes all of them at
    // the sample of the last.
    rememberedOffset = offset;
    remember (bytes);
}

void ChunkMidiBuffer::finish() noexcept
{
    if (! remembering)
        return;

    const auto write = [this] (int status, int data1)
    {
        const juce::uint8 message[] { static_cast<juce::uint8> (status), static_cast<juce::uint8> (data1), 0 };
        // finish may use the whole reserve, and rememberedBytes leaves room for every bit that can
        // be set.
        append (message, 3, rememberedOffset, maximumChunkMidiBytes);
    };

    for (int channel = 0; channel < 16; ++channel)
        for (int key = 0; key < 128; ++key)
            if (const auto bit = channel * 128 + key; (noteOffs[static_cast<size_t> (bit / 64)] >> (bit % 64)) & 1u)
                write (0x80 | channel, key);

    // Pedal and all-notes messages follow the note-offs, in this order for each channel; their
    // third byte is 0.
    for (int channel = 0; channel < 16; ++channel)
    {
        const auto mask = 1u << channel;
        if ((sustainOff & mask) != 0)
            write (0xb0 | channel, 64);
        if ((sostenutoOff & mask) != 0)
            write (0xb0 | channel, 66);
        if ((allNotesOff & mask) != 0)
            write (0xb0 | channel, 123);
        if ((allSoundOff & mask) != 0)
            write (0xb0 | channel, 120);
    }

    forget();
}

void ChunkMidiBuffer::remember (const juce::uint8* bytes) noexcept
{
    const auto channel = bytes[0] & 0x0f;
    const auto mask = static_cast<std::uint16_t> (1u << channel);

    switch (releaseKind (bytes, 3))
    {
        case Release::noteOff:
        {
            const auto bit = channel * 128 + (bytes[1] & 0x7f);
            noteOffs[static_cast<size_t> (bit / 64)] |= std::uint64_t { 1 } << (bit % 64);
            return;
        }
        case Release::allNotesOff: allNotesOff |= mask; return;
        case Release::allSoundOff: allSoundOff |= mask; return;
        case Release::sustainOff: sustainOff |= mask; return;
        case Release::sostenutoOff: sostenutoOff |= mask; return;
        case Release::none: return;
    }
}

void ChunkMidiBuffer::forget() noexcept
{
    remembering = false;
    noteOffs.fill (0);
    allNotesOff = allSoundOff = sustainOff = sostenutoOff = 0;
}

bool ChunkMidiBuffer::append (const juce::uint8* bytes, int size, int sampleOffset, int limitBytes) noexcept
{
    auto& data = buffer.data;
    const auto used = data.size();
    const auto needed = used + headerBytes + size;

    // Only within the memory prepare reserved: growing it here would allocate on the audio thread.
    if (needed > limitBytes || data.begin() != reservedStorage || reservedStorage == nullptr)
        return false;

    data.resize (needed);
    auto* record = data.begin() + used;
    // The record is a 32-bit offset, a 16-bit size and then the bytes, written unaligned; this is
    // the headerBytes of 6.
    juce::writeUnaligned<juce::int32> (record, sampleOffset);
    juce::writeUnaligned<juce::uint16> (record + sizeof (juce::int32), static_cast<juce::uint16> (size));
    std::memcpy (record + headerBytes, bytes, static_cast<size_t> (size));
    return true;
}
} // namespace krevo::clap
