#pragma once

#include <cstdint>

namespace krevo::clap
{
/** The largest block the adapter hands the processor it wraps: prepareToPlay is never told more, and longer host
    blocks reach processBlock in pieces of at most this many samples. The processor sizes its own buffers by it.
    Only a plain constant lives here, so the processor can read it without knowing the adapter. */
inline constexpr uint32_t maximumBlockSamples = 8192;

/** The most bytes of MIDI (in the framework's MidiBuffer records) the adapter hands the processor with one piece of
    a block, so the processor can size a copy of it up front. */
inline constexpr int maximumChunkMidiBytes = (16384 + 2048 + 16 * 128 + 16 * 4) * 9;
} // namespace krevo::clap
