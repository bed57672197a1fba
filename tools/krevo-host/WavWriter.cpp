/*
 * Streams converted audio into a WAV file through a buffer of whole frames: open writes a
 * provisional header and sizes the buffer, write converts and measures samples into it and hands
 * it to the file each time it fills, and finish writes the rest, rewrites the header with the real
 * size when the file could seek, and closes. Failures go through failWithSystemError, which
 * records the reason and discards, removing the file when it was a regular file. The peak is kept
 * as float bits and the finite flag falls at the first NaN or infinity.
 */
#include "tools/krevo-host/WavWriter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace krevo::host
{
namespace
{
// RIFF heading (12), fmt chunk (8 + 16) and data heading (8).
constexpr uint32_t headerBytes = 44;
constexpr uint32_t framesPerWrite = 16384;

constexpr uint32_t bytesPerFrame (bool asFloat) noexcept
{
    // Two channels of 4-byte float or 3-byte PCM.
    return asFloat ? 8 : 6;
}

/** Stores the low `bytes` bytes of `value`, least significant first; written out so the compiler merges the
    stores into a few wide ones. */
template <int bytes>
inline void putLittleEndian (unsigned char* out, uint64_t value) noexcept
{
    static_assert (bytes == 2 || bytes == 4 || bytes == 6 || bytes == 8);
    out[0] = static_cast<unsigned char> (value);
    out[1] = static_cast<unsigned char> (value >> 8);

    if constexpr (bytes >= 4)
    {
        out[2] = static_cast<unsigned char> (value >> 16);
        out[3] = static_cast<unsigned char> (value >> 24);
    }

    if constexpr (bytes >= 6)
    {
        out[4] = static_cast<unsigned char> (value >> 32);
        out[5] = static_cast<unsigned char> (value >> 40);
    }

    if constexpr (bytes == 8)
    {
        out[6] = static_cast<unsigned char> (value >> 48);
        out[7] = static_cast<unsigned char> (value >> 56);
    }
}

/** A sample, given as its bits, as 24-bit PCM: silence for a non-finite sample, clipped at full scale, rounded half
    away from zero as std::lround does. Written without branches or its call, as this runs for every sample of a
    render: the selects work on the bits, and adding the half in double is exact for every float this small. */
inline uint32_t pcm24 (uint32_t bits) noexcept
{
    const auto magnitude = bits & 0x7fffffffu;
    // Positive float bit patterns order like their values, so capping the magnitude as an integer
    // clips at 1.0, and any exponent of all ones (NaN or infinity) becomes zero.
    const auto limited = magnitude >= 0x7f800000u ? 0u : std::min (magnitude, 0x3f800000u);   // 0x3f800000 is 1.0f
    bits = (bits & 0x80000000u) | limited;

    float clipped = 0.0f;
    std::memcpy (&clipped, &bits, sizeof (clipped));
    const auto scaled = static_cast<double> (clipped * 8388607.0f);
    // Example: 0.5f scales to 4194303.5, adding 0.5 truncates to 4194304; -0.5f gives -4194304,
    // whose two's-complement bits are masked to the low 24.
    return static_cast<uint32_t> (static_cast<int32_t> (scaled + std::copysign (0.5, scaled))) & 0xffffffu;
}

inline uint32_t bitsOf (float sample) noexcept
{
    uint32_t bits = 0;
    std::memcpy (&bits, &sample, sizeof (bits));
    return bits;
}
} // namespace

WavWriter::~WavWriter()
{
    discard();
}

float WavWriter::peak() const noexcept
{
    float value = 0.0f;
    std::memcpy (&value, &peakBits, sizeof (value));
    return value;
}

uint64_t WavWriter::maxFrames (bool asFloat) noexcept
{
    // The RIFF size field holds 36 plus the data bytes in 32 bits; for 24-bit that allows
    // (4294967295 - 36) / 6 = 715827876 frames, for float 536870907.
    return (UINT32_MAX - (headerBytes - 8)) / bytesPerFrame (asFloat);
}

bool WavWriter::open (const std::string& path, double rate, bool writeFloat, uint64_t frames)
{
    // Reopening first drops any unfinished earlier file, removing it as the destructor would.
    discard();
    lastError.clear();

    if (frames > maxFrames (writeFloat))
    {
        lastError = std::to_string (frames) + " frames do not fit in a WAV file (at most " + std::to_string (maxFrames (writeFloat)) + ")";
        return false;
    }

    // errno is cleared so a failure reports this call's reason rather than a stale one.
    errno = 0;
    file = std::fopen (path.c_str(), "wb");
    if (file == nullptr)
        return failWithSystemError();

    // Whole converted chunks go straight to the system; a stream buffer would only copy them once more.
    std::setvbuf (file, nullptr, _IONBF, 0);

    filePath = path;
    asFloat = writeFloat;
    sampleRate = static_cast<uint32_t> (std::lround (rate));
    framesAnnounced = frames;
    framesWritten = 0;
    peakBits = 0;
    finite = true;
    pendingBytes = 0;
    // 16384 frames per write: 131072 bytes for float, 98304 for 24-bit.
    pending.resize (static_cast<size_t> (framesPerWrite) * bytesPerFrame (asFloat));

    std::error_code ignored;
    // Only a regular file is removed on failure; symlink_status looks at a link itself, so a link,
    // device or pipe is left alone.
    removable = std::filesystem::is_regular_file (std::filesystem::symlink_status (path, ignored));
    // A pipe fails this seek and so gets the announced count in its header now, as it can never be
    // rewritten; a seekable file starts with zero sizes until finish.
    seekable = std::fseek (file, 0, SEEK_SET) == 0;

    return writeHeader (seekable ? 0 : frames);
}

bool WavWriter::write (const float* left, const float* right, uint32_t frames)
{
    if (file == nullptr)
        return false;

    const auto frameBytes = bytesPerFrame (asFloat);

    while (frames > 0)
    {
        // Whole frames still free in the buffer; an input longer than that is taken in several
        // passes of this loop.
        const auto room = static_cast<uint32_t> ((pending.size() - pendingBytes) / frameBytes);
        const auto count = std::min (frames, room);
        auto* out = pending.data() + pendingBytes;

        // The level is taken in the same pass: the conversion looks at each sample's magnitude anyway.
        auto peak = peakBits;
        uint32_t nonFinite = 0;
        // Magnitudes compare as unsigned integers in float order; patterns above the infinity
        // pattern are NaN and add no level, while infinity itself counts as the peak.
        const auto measure = [&peak, &nonFinite] (uint32_t bits) noexcept
        {
            const auto magnitude = bits & 0x7fffffffu;
            nonFinite |= magnitude >= 0x7f800000u ? 1u : 0u;
            peak = std::max (peak, magnitude > 0x7f800000u ? 0u : magnitude);   // a NaN is no level
            return bits;
        };

        if (asFloat)
        {
            // Left fills the low 32 bits and right the high, so the little-endian store puts
            // left's bytes first.
            for (uint32_t i = 0; i < count; ++i, out += 8)
                putLittleEndian<8> (out, measure (bitsOf (left[i])) | static_cast<uint64_t> (measure (bitsOf (right[i]))) << 32);
        }
        else
        {
            // Each pcm24 result has 24 bits, so right is shifted by 24 to follow left in a 6-byte
            // frame.
            for (uint32_t i = 0; i < count; ++i, out += 6)
                putLittleEndian<6> (out, pcm24 (measure (bitsOf (left[i]))) | static_cast<uint64_t> (pcm24 (measure (bitsOf (right[i])))) << 24);
        }

        peakBits = peak;
        finite = finite && nonFinite == 0;

        pendingBytes += static_cast<size_t> (count) * frameBytes;
        framesWritten += count;
        left += count;
        right += count;
        frames -= count;

        // Most calls only convert; the buffer goes to the file when full, and finish writes what
        // remains.
        if (pendingBytes == pending.size() && ! writePending())
            return false;
    }

    return true;
}

bool WavWriter::finish()
{
    if (file == nullptr)
        return false;

    if (! writePending())
        return false;

    // A render cut short discards the file instead of writing a header for fewer frames than
    // announced.
    if (framesWritten != framesAnnounced)
    {
        lastError = "the render ended after " + std::to_string (framesWritten) + " of " + std::to_string (framesAnnounced) + " frames";
        discard();
        return false;
    }

    // A seekable file gets its header rewritten at offset 0 with the frames written; a pipe
    // already carries the announced count, which here equals it.
    if (seekable && (std::fseek (file, 0, SEEK_SET) != 0 || ! writeHeader (framesWritten)))
        return failWithSystemError();

    errno = 0;
    const auto closed = std::fclose (file);
    file = nullptr;

    // fclose can report a write that failed late; file is already null, so the discard inside
    // failWithSystemError does nothing and the removal is done here.
    if (closed != 0)
    {
        failWithSystemError();
        if (removable)
            std::remove (filePath.c_str());
        return false;
    }

    return true;
}

void WavWriter::discard() noexcept
{
    if (file == nullptr)
        return;

    std::fclose (file);
    file = nullptr;

    if (removable)
        std::remove (filePath.c_str());
}

bool WavWriter::writeHeader (uint64_t frames)
{
    const auto channels = uint16_t { 2 };
    const auto bytesPerSample = static_cast<uint16_t> (asFloat ? 4 : 3);
    const auto dataBytes = static_cast<uint32_t> (frames * bytesPerFrame (asFloat));

    unsigned char header[headerBytes] {};
    std::memcpy (header, "RIFF", 4);
    putLittleEndian<4> (header + 4, headerBytes - 8 + dataBytes);
    std::memcpy (header + 8, "WAVEfmt ", 8);
    putLittleEndian<4> (header + 16, 16);
    putLittleEndian<2> (header + 20, asFloat ? 3 : 1);
    putLittleEndian<2> (header + 22, channels);
    putLittleEndian<4> (header + 24, sampleRate);
    putLittleEndian<4> (header + 28, sampleRate * channels * bytesPerSample);
    putLittleEndian<2> (header + 32, static_cast<uint16_t> (channels * bytesPerSample));
    putLittleEndian<2> (header + 34, static_cast<uint16_t> (bytesPerSample * 8));
    std::memcpy (header + 36, "data", 4);
    putLittleEndian<4> (header + 40, dataBytes);

    errno = 0;
    if (std::fwrite (header, 1, sizeof (header), file) != sizeof (header))
        return failWithSystemError();

    return true;
}

bool WavWriter::writePending()
{
    errno = 0;
    const auto written = std::fwrite (pending.data(), 1, pendingBytes, file);
    const auto complete = written == pendingBytes;
    // The count is reset even on a short write, since the failure discards the file anyway.
    pendingBytes = 0;

    return complete || failWithSystemError();
}

bool WavWriter::failWithSystemError()
{
    // A write can fail without setting errno; then a generic reason is given.
    lastError = errno != 0 ? std::strerror (errno) : "the write failed";
    discard();
    return false;
}
} // namespace krevo::host
