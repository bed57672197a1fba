#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace krevo::gen
{
/** One RIFF chunk written after the sample data ("LIST", "id3 "). */
struct WavChunk
{
    juce::String id;          // four characters
    juce::MemoryBlock body;   // padded to an even length when written
};

/** Shape of a WAV file beyond its samples: the extra chunks and a RIFF size that may claim more than is there. */
struct WavLayout
{
    std::vector<WavChunk> trailingChunks;
    int riffSizeExcessBytes = 0;   // some editors write a RIFF size larger than the file; readers must cope
};

/** Writes mono 44.1 kHz 24-bit PCM (format 1, 16-byte fmt chunk); samples are clipped to [-1, 1]. */
[[nodiscard]] juce::MemoryBlock writeWav24 (const std::vector<double>& samples, const WavLayout& layout);

/** A "LIST" chunk of type "INFO" holding one "ISFT" text, sized so the chunk body is `bodyBytes` long. */
[[nodiscard]] WavChunk makeInfoList (int bodyBytes);

/** An "id3 " chunk holding an ID3v2.3 tag with one "TSSE" frame, `bodyBytes` long in total. */
[[nodiscard]] WavChunk makeId3Chunk (int bodyBytes);
} // namespace krevo::gen
