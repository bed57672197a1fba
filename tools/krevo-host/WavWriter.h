#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace krevo::host
{
/** Streams stereo audio into a WAV file as it comes, 24-bit PCM or 32-bit float, and measures its level. The header's sizes are written
    when the file is finished, so a file cut short says it is empty; an output that cannot seek back (a pipe)
    gets the announced length up front instead. */
class WavWriter final
{
public:
    WavWriter() = default;
    /** Closes the file; a file not finished is removed, so no half-written WAV is left behind. */
    ~WavWriter();

    WavWriter (const WavWriter&) = delete;
    WavWriter& operator= (const WavWriter&) = delete;

    /** The most frames one file holds: the sizes in a WAV header are 32-bit. */
    [[nodiscard]] static uint64_t maxFrames (bool asFloat) noexcept;

    /** Creates `path` for `frames` frames at `sampleRate`; false with `error` set when it cannot. */
    bool open (const std::string& path, double sampleRate, bool asFloat, uint64_t frames);

    /** Appends `frames` frames; false with `error` set when writing fails. */
    bool write (const float* left, const float* right, uint32_t frames);

    /** Writes what is pending and the header's sizes, and closes the file. False with `error` set (and the file
        removed) when any of that fails or the frames written are not the frames announced. */
    bool finish();

    /** Closes and removes a file not finished. */
    void discard() noexcept;

    /** The largest magnitude among the samples written (infinity included, NaN left out), as a linear level. */
    [[nodiscard]] float peak() const noexcept;

    /** False once a sample written was NaN or infinite. */
    [[nodiscard]] bool allFinite() const noexcept { return finite; }

    /** Why the last call failed, as the system says it ("No space left on device"). */
    [[nodiscard]] const std::string& error() const noexcept { return lastError; }

private:
    bool writeHeader (uint64_t frames);
    bool writePending();
    bool failWithSystemError();

    std::FILE* file = nullptr;
    std::string filePath, lastError;
    bool asFloat = false, seekable = false, removable = false, finite = true;
    uint32_t sampleRate = 0;
    uint64_t framesAnnounced = 0, framesWritten = 0;
    std::vector<unsigned char> pending;   // converted frames not yet written
    size_t pendingBytes = 0;
    uint32_t peakBits = 0;                // bits of the peak: for magnitudes up to infinity, integer order is float order
};
} // namespace krevo::host
