/*
 * Assembles a whole mono 24-bit RIFF/WAVE file in memory: the 12-byte RIFF header, a 16-byte fmt
 * chunk, the data chunk, then the caller's trailing chunks, each padded to an even length. The
 * total size is worked out before writing and checked against what was written. makeInfoList and
 * makeId3Chunk build such trailing chunks to an exact body length, filling their text from
 * fillText.
 */
#include "resources/generator/WavWriter.h"

#include <cmath>

namespace krevo::gen
{
namespace
{
constexpr int sampleRate = 44100;
constexpr int bytesPerSample = 3;

void writeTag (juce::MemoryOutputStream& out, const juce::String& tag)
{
    jassert (tag.length() == 4);
    out.write (tag.toRawUTF8(), 4);
}

void writeInt24 (juce::MemoryOutputStream& out, double sample)
{
    // The sample is clipped, scaled by 2^23 - 1, rounded, and written as its low three bytes,
    // little-endian; -1 becomes -8388607, which is written as the bytes 01 00 80.
    const auto scaled = std::round (juce::jlimit (-1.0, 1.0, sample) * 8388607.0);
    const auto value = static_cast<std::int32_t> (scaled);
    const char bytes[] = { static_cast<char> (value & 0xff), static_cast<char> ((value >> 8) & 0xff),
                           static_cast<char> ((value >> 16) & 0xff) };
    out.write (bytes, 3);
}

// A tag text of exactly `length` characters: the tools that wrote such tags padded their own names.
juce::String fillText (int length)
{
    // The three texts are 23, 25 and 27 characters long; any other length gets "Krevo" padded with
    // spaces or cut, so a length of 3 gives "Kre".
    for (const auto* text : { "Krevo sample generator.", "Krevo drum sample builder", "Krevo drum sample generator" })
        if (juce::String (text).length() == length)
            return text;

    return juce::String ("Krevo").paddedRight (' ', length).substring (0, length);
}
} // namespace

juce::MemoryBlock writeWav24 (const std::vector<double>& samples, const WavLayout& layout)
{
    const auto dataBytes = static_cast<int> (samples.size()) * bytesPerSample;
    // An odd sample count gives an odd data size, which is followed by one pad byte that the data
    // chunk's size does not count.
    const auto dataPad = dataBytes & 1;

    // 12 bytes for the RIFF header and form type, 8 + 16 for fmt, and 8 for the data header. Three
    // samples and no chunks give 9 data bytes, 1 pad byte, 54 bytes in all, and a RIFF size of 46.
    auto fileBytes = 12 + 8 + 16 + 8 + dataBytes + dataPad;
    for (const auto& chunk : layout.trailingChunks)
        fileBytes += 8 + static_cast<int> (chunk.body.getSize()) + static_cast<int> (chunk.body.getSize() & 1);

    juce::MemoryOutputStream out;
    writeTag (out, "RIFF");
    out.writeInt (fileBytes - 8 + layout.riffSizeExcessBytes);
    writeTag (out, "WAVE");

    writeTag (out, "fmt ");
    out.writeInt (16);
    out.writeShort (1);                                   // PCM
    out.writeShort (1);                                   // mono
    out.writeInt (sampleRate);
    out.writeInt (sampleRate * bytesPerSample);           // byte rate
    out.writeShort (static_cast<short> (bytesPerSample)); // block align
    out.writeShort (24);

    writeTag (out, "data");
    out.writeInt (dataBytes);
    for (const auto sample : samples)
        writeInt24 (out, sample);
    if (dataPad != 0)
        out.writeByte (0);

    for (const auto& chunk : layout.trailingChunks)
    {
        writeTag (out, chunk.id);
        out.writeInt (static_cast<int> (chunk.body.getSize()));
        out.write (chunk.body.getData(), chunk.body.getSize());
        if ((chunk.body.getSize() & 1) != 0)
            out.writeByte (0);
    }

    jassert (static_cast<int> (out.getDataSize()) == fileBytes);
    return out.getMemoryBlock();
}

WavChunk makeInfoList (int bodyBytes)
{
    // "INFO", then "ISFT" with its size and a zero-terminated text, padded to an even length.
    const auto textBytes = bodyBytes - 12;
    // An even text length keeps the ISFT subchunk free of a pad byte, so the body is exactly
    // bodyBytes: 36 gives 24 text bytes, the 23-character text plus its zero.
    jassert (textBytes >= 2 && textBytes % 2 == 0);

    juce::MemoryOutputStream out;
    out.write ("INFO", 4);
    out.write ("ISFT", 4);
    out.writeInt (textBytes);
    const auto text = fillText (textBytes - 1);
    out.write (text.toRawUTF8(), static_cast<size_t> (textBytes - 1));
    out.writeByte (0);
    return { "LIST", out.getMemoryBlock() };
}

WavChunk makeId3Chunk (int bodyBytes)
{
    // ID3v2.3: 10-byte header with a sync-safe size, one text frame of 10 header bytes,
    // an encoding byte (0 = Latin-1) and the text.
    const auto frameBodyBytes = bodyBytes - 20;
    const auto tagBytes = bodyBytes - 10;
    // 10 tag-header bytes, 10 frame-header bytes and the frame body add up to bodyBytes, and the
    // tag size excludes its own header. 46 gives a 26-byte frame body: the encoding byte plus the
    // 25-character text, with no terminator.
    jassert (frameBodyBytes >= 2 && tagBytes < 128);

    juce::MemoryOutputStream out;
    out.write ("ID3", 3);
    out.writeByte (3);
    out.writeByte (0);
    out.writeByte (0);
    out.writeIntBigEndian (tagBytes);   // below 128, so already sync-safe
    out.write ("TSSE", 4);
    // The version 2.3 frame size is a plain big-endian integer, not sync-safe.
    out.writeIntBigEndian (frameBodyBytes);
    // Two zero frame-flag bytes, then the encoding byte.
    out.writeShort (0);
    out.writeByte (0);
    const auto text = fillText (frameBodyBytes - 1);
    out.write (text.toRawUTF8(), static_cast<size_t> (frameBodyBytes - 1));
    return { "id3 ", out.getMemoryBlock() };
}
} // namespace krevo::gen
