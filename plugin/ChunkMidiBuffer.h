#pragma once

#include "plugin/BlockLimit.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace krevo::clap
{
/** The host's notes and MIDI for one render chunk, in memory reserved before processing starts: each event is
    appended in constant time and nothing is allocated, however many the host sends.

    A flood larger than the memory loses the events a musician misses least. Past `ordinaryBytes`, only releases
    (note-offs, All Notes Off, All Sound Off, the sustain and sostenuto pedals let go) are still taken, each at its
    own sample; past `releaseBytes` more, the releases are remembered per channel and key and written once, at the
    sample of the last of them, when the chunk is complete. What is dropped is the extra note-ons, controllers and
    system-exclusive messages: a lost note-on is one missing hit, a lost note-off a note that never ends. */
class ChunkMidiBuffer final
{
public:
    /** Main thread, before processing: reserves the memory. */
    void prepare();

    /** Audio thread: empties the buffer for the next chunk. */
    void clear() noexcept;

    /** Audio thread: appends one complete message (1 to `maximumMessageBytes` bytes) at `sampleOffset`. Events
        come in time order; one earlier than the last is moved to the last one's sample, so the buffer stays
        sorted. */
    void add (const juce::uint8* bytes, int size, int sampleOffset) noexcept;

    /** Audio thread: writes the releases that did not fit; call once a chunk's events are all added. */
    void finish() noexcept;

    /** The chunk's events, for the processor to read and clear. A processor that swaps the storage away leaves
        no room: events are then dropped until the next prepare, never allocated for. */
    [[nodiscard]] juce::MidiBuffer& events() noexcept { return buffer; }

    static constexpr int headerBytes = 6; // a MidiBuffer record: 32-bit sample position, 16-bit size
    static constexpr int channelRecordBytes = headerBytes + 3;
    static constexpr int ordinaryBytes = 16384 * channelRecordBytes;
    static constexpr int releaseBytes = 2048 * channelRecordBytes;
    /** Room for every release that can be remembered: a note-off for each channel and key, four per channel. */
    static constexpr int rememberedBytes = (16 * 128 + 16 * 4) * channelRecordBytes;
    static_assert (ordinaryBytes + releaseBytes + rememberedBytes == maximumChunkMidiBytes);

    static constexpr int maximumMessageBytes = 1024;

private:
    void remember (const juce::uint8* bytes) noexcept;
    void forget() noexcept;
    bool append (const juce::uint8* bytes, int size, int sampleOffset, int limitBytes) noexcept;

    juce::MidiBuffer buffer;
    const juce::uint8* reservedStorage = nullptr; // the memory prepare reserved, while the buffer still holds it
    int lastOffset = 0;
    bool remembering = false; // releases no longer fit: they are remembered until the chunk ends
    int rememberedOffset = 0;
    std::array<std::uint64_t, 16 * 128 / 64> noteOffs {}; // bit channel * 128 + key
    std::uint16_t allNotesOff = 0, allSoundOff = 0, sustainOff = 0, sostenutoOff = 0; // bit per channel
};
} // namespace krevo::clap
