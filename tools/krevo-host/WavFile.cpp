/*
 * Writes a whole rendered stereo buffer as a WAV file in one go: a 44-byte header with format tag
 * 3 for float or 1 for PCM, then every frame interleaved left then right, little-endian, built in
 * memory before a single write. Success is the stream's state at the end.
 */
#include "tools/krevo-host/WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

namespace krevo::host
{
bool writeWav (const std::string& path, const RenderedAudio& audio, bool asFloat)
{
    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    if (! file)
        return false;

    // The frame count comes from the left channel alone; the right channel is indexed with the
    // same count.
    const auto frames = static_cast<uint32_t> (audio.left.size());
    const uint16_t channels = 2;
    const uint16_t bytesPerSample = asFloat ? 4 : 3;
    const auto rate = static_cast<uint32_t> (std::lround (audio.sampleRate));
    const auto dataBytes = frames * channels * bytesPerSample;

    const auto put16 = [&file] (uint16_t v) { const char b[2] { char (v & 0xff), char (v >> 8) }; file.write (b, 2); };
    const auto put32 = [&file] (uint32_t v) { const char b[4] { char (v & 0xff), char ((v >> 8) & 0xff), char ((v >> 16) & 0xff), char (v >> 24) }; file.write (b, 4); };

    file.write ("RIFF", 4);
    // The RIFF size counts what follows its own field: WAVE (4), the fmt chunk (8 + 16) and the
    // data heading (8) make 36, plus the sample bytes.
    put32 (36 + dataBytes);
    file.write ("WAVEfmt ", 8);
    put32 (16);
    put16 (asFloat ? 3 : 1);
    put16 (channels);
    put32 (rate);
    put32 (rate * channels * bytesPerSample);
    put16 (static_cast<uint16_t> (channels * bytesPerSample));
    put16 (static_cast<uint16_t> (bytesPerSample * 8));
    file.write ("data", 4);
    put32 (dataBytes);

    std::vector<char> bytes;
    bytes.reserve (dataBytes);

    for (uint32_t i = 0; i < frames; ++i)
    {
        for (const auto sample : { audio.left[i], audio.right[i] })
        {
            if (asFloat)
            {
                uint32_t bits = 0;
                // Float samples keep their exact bits; only the byte order is fixed to
                // little-endian.
                std::memcpy (&bits, &sample, 4);
                for (int b = 0; b < 4; ++b)
                    bytes.push_back (static_cast<char> ((bits >> (8 * b)) & 0xff));
            }
            else
            {
                // NaN and infinity become silence and the rest is clipped to full scale; 0.5 maps
                // to lround(4194303.5) = 4194304 and -1.0 to -8388607.
                const auto clipped = std::isfinite (sample) ? std::clamp (sample, -1.0f, 1.0f) : 0.0f;
                const auto value = static_cast<int32_t> (std::lround (clipped * 8388607.0f));
                // The low three bytes of the two's-complement value are stored, so a negative
                // sample keeps its sign in the top byte.
                for (int b = 0; b < 3; ++b)
                    bytes.push_back (static_cast<char> ((value >> (8 * b)) & 0xff));
            }
        }
    }

    file.write (bytes.data(), static_cast<std::streamsize> (bytes.size()));
    return static_cast<bool> (file);
}
} // namespace krevo::host
