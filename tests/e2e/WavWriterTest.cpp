// The render command's WAV writer: the same bytes however the audio arrives, and no WAV with a wrong header.
#include "tools/krevo-host/WavWriter.h"

#include "tests/e2e/HostTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

using krevo::host::WavWriter;

namespace
{
// Each folder sits under "wav", apart from the host tests' folders.
std::filesystem::path freshFolder (const std::string& name) { return krevo::test::freshFolder ("wav", name); }

std::vector<unsigned char> readBytes (const std::filesystem::path& path)
{
    return krevo::test::readWholeFile<std::vector<unsigned char>> (path);
}

uint32_t le32 (const std::vector<unsigned char>& bytes, size_t at)
{
    // The top byte is cast before the 24-bit shift, so a byte of 0x80 or more cannot overflow the
    // int it would otherwise be promoted to.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t> (bytes[at + 3]) << 24;
}

uint16_t le16 (const std::vector<unsigned char>& bytes, size_t at)
{
    return static_cast<uint16_t> (bytes[at] | bytes[at + 1] << 8);
}

/** The sample bytes as the writer has always made them: non-finite to silence, clipped, lround to 24 bits. */
void appendReference (std::vector<unsigned char>& out, float sample, bool asFloat)
{
    // Float output copies the IEEE bits unchanged. 24-bit output clamps to [-1, 1], turns
    // non-finite values into 0, scales by 8388607 and rounds half away from zero. For example,
    // -1.0 becomes -8388607, stored as bytes 01 00 80.
    uint32_t value = 0;
    if (asFloat)
        std::memcpy (&value, &sample, 4);
    else
        value = static_cast<uint32_t> (std::lround ((std::isfinite (sample) ? std::clamp (sample, -1.0f, 1.0f) : 0.0f) * 8388607.0f));

    // Writes the low 3 or 4 bytes of the two's complement value, low byte first.
    for (int b = 0; b < (asFloat ? 4 : 3); ++b)
        out.push_back (static_cast<unsigned char> (value >> (8 * b)));
}

/** Samples where a conversion goes wrong first: the edges of the range, non-finite values and the half-steps of
    the 24-bit grid with their neighbours. */
std::vector<float> awkwardSamples()
{
    // Also included: both zeros, denormals of ±1e-40, a value just under half a step, the first
    // floats past ±1, float's extremes, both infinities and NaN of either sign.
    std::vector<float> samples { 0.0f, -0.0f, 1.0f, -1.0f, 1.5f, -1.5f, 1.0e-40f, -1.0e-40f, 0.49999997f / 8388607.0f,
                                 std::nextafter (1.0f, 2.0f), std::nextafter (-1.0f, -2.0f), std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::lowest(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                                 -std::numeric_limits<float>::quiet_NaN() };

    // (step + 0.5) / 8388607 lies as near as float allows to the midpoint between grid values step
    // and step + 1. The one-float neighbours on either side fall to different sides of it, so any
    // rounding other than lround changes a byte.
    for (const auto step : { 0.0, 1.0, 2.0, 1000.0, 4194303.0, 8388605.0, 8388606.0 })
        for (const auto sign : { 1.0, -1.0 })
        {
            const auto half = static_cast<float> (sign * (step + 0.5) / 8388607.0);
            samples.insert (samples.end(), { half, std::nextafter (half, 2.0f), std::nextafter (half, -2.0f) });
        }

    return samples;
}

bool writeAll (WavWriter& writer, const std::vector<float>& left, const std::vector<float>& right, uint32_t piece)
{
    // The last piece is shorter: 70001 frames in pieces of 512 are 136 full pieces and one of 369.
    // The first false stops the loop.
    for (size_t at = 0; at < left.size(); at += piece)
    {
        const auto frames = static_cast<uint32_t> (std::min<size_t> (piece, left.size() - at));
        if (! writer.write (left.data() + at, right.data() + at, frames))
            return false;
    }

    return true;
}
} // namespace

TEST (WavWriter, WritesEverySampleAsBeforeWithAMatchingHeader)
{
    const auto folder = freshFolder ("awkward");
    const auto left = awkwardSamples();
    // The right channel is the left one reversed, so the two channels differ in most frames and
    // swapped channels show up in the bytes.
    const std::vector<float> right (left.rbegin(), left.rend());

    for (const auto asFloat : { false, true })
    {
        SCOPED_TRACE (asFloat ? "float" : "24-bit");
        const auto path = folder / (asFloat ? "float.wav" : "pcm.wav");
        WavWriter writer;
        ASSERT_TRUE (writer.open (path.string(), 44100.0, asFloat, left.size())) << writer.error();
        ASSERT_TRUE (writer.write (left.data(), right.data(), static_cast<uint32_t> (left.size())));
        ASSERT_TRUE (writer.finish()) << writer.error();

        const auto bytes = readBytes (path);
        const auto sampleBytes = asFloat ? 4u : 3u;
        const auto dataBytes = static_cast<uint32_t> (left.size() * 2 * sampleBytes);
        ASSERT_EQ (bytes.size(), 44 + dataBytes);
        EXPECT_EQ (std::string (bytes.begin(), bytes.begin() + 4), "RIFF");
        // The RIFF size counts everything after its own first 8 bytes: 36 header bytes plus the
        // data.
        EXPECT_EQ (le32 (bytes, 4), 36 + dataBytes);
        EXPECT_EQ (std::string (bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
        EXPECT_EQ (le32 (bytes, 16), 16u);
        // Format 3 is IEEE float and format 1 is integer PCM. The byte rate is the sample rate
        // times the 6 or 8 bytes of a stereo frame.
        EXPECT_EQ (le16 (bytes, 20), asFloat ? 3 : 1);
        EXPECT_EQ (le16 (bytes, 22), 2);
        EXPECT_EQ (le32 (bytes, 24), 44100u);
        EXPECT_EQ (le32 (bytes, 28), 44100u * 2 * sampleBytes);
        EXPECT_EQ (le16 (bytes, 32), 2 * sampleBytes);
        EXPECT_EQ (le16 (bytes, 34), 8 * sampleBytes);
        EXPECT_EQ (std::string (bytes.begin() + 36, bytes.begin() + 40), "data");
        EXPECT_EQ (le32 (bytes, 40), dataBytes);

        std::vector<unsigned char> expected;
        for (size_t i = 0; i < left.size(); ++i)
        {
            appendReference (expected, left[i], asFloat);
            appendReference (expected, right[i], asFloat);
        }

        // Frames are interleaved left then right, straight after the 44-byte header.
        ASSERT_TRUE (std::equal (expected.begin(), expected.end(), bytes.begin() + 44));
        // The awkward samples include infinity, so the peak is infinite and allFinite is false.
        EXPECT_EQ (writer.peak(), std::numeric_limits<float>::infinity());
        EXPECT_FALSE (writer.allFinite());
    }
}

TEST (WavWriter, MeasuresThePeakAndIgnoresNaNInIt)
{
    // peak is the largest absolute value before clipping, so 3.5 stays 3.5. NaN does not count
    // toward it but does clear finite.
    struct Case { const char* name; std::vector<float> samples; float peak; bool finite; };
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] {
        { "Silence", { 0.0f, -0.0f }, 0.0f, true },
        { "NegativeLoudest", { 0.25f, -0.75f, 0.5f }, 0.75f, true },
        { "AboveFullScale", { 3.5f, -1.0f }, 3.5f, true },
        { "NaNIsNoLevel", { nan, 0.125f, -nan }, 0.125f, false },
    };

    const auto folder = freshFolder ("level");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WavWriter writer;
        // Twice the frames are announced because the same samples are written twice, which also
        // shows the peak carrying over from one write call to the next. One buffer serves as both
        // channels.
        ASSERT_TRUE (writer.open ((folder / "level.wav").string(), 48000.0, false, c.samples.size() * 2));
        ASSERT_TRUE (writer.write (c.samples.data(), c.samples.data(), static_cast<uint32_t> (c.samples.size())));
        ASSERT_TRUE (writer.write (c.samples.data(), c.samples.data(), static_cast<uint32_t> (c.samples.size())));
        ASSERT_TRUE (writer.finish());
        EXPECT_EQ (writer.peak(), c.peak);
        EXPECT_EQ (writer.allFinite(), c.finite);
    }
}

TEST (WavWriter, PiecesOfAnySizeMakeTheSameFile)
{
    const auto folder = freshFolder ("pieces");
    // The sine peaks at 1.1, so some samples also clip. 70001 frames divide evenly by none of the
    // piece sizes except 1 and 70001.
    std::vector<float> left (70001), right (70001);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = static_cast<float> (std::sin (static_cast<double> (i) * 0.01) * 1.1);
        right[i] = static_cast<float> (std::cos (static_cast<double> (i) * 0.003));
    }

    for (const auto asFloat : { false, true })
    {
        std::vector<std::vector<unsigned char>> files;
        // 16383 and 16385 lie on either side of 16384. Each file is compared with the first one,
        // written in a single piece. Each open rewrites the same path.
        for (const uint32_t piece : { 70001u, 1u, 7u, 512u, 16383u, 16385u })
        {
            SCOPED_TRACE (std::to_string (piece) + (asFloat ? " float" : " 24-bit"));
            WavWriter writer;
            ASSERT_TRUE (writer.open ((folder / "piece.wav").string(), 48000.0, asFloat, left.size()));
            ASSERT_TRUE (writeAll (writer, left, right, piece));
            ASSERT_TRUE (writer.finish());
            files.push_back (readBytes (folder / "piece.wav"));
            EXPECT_EQ (files.back(), files.front());
        }
    }
}

TEST (WavWriter, AFileCutShortSaysItIsEmpty)
{
    const auto path = freshFolder ("cut") / "cut.wav";
    const std::vector<float> samples (40000, 0.5f);

    WavWriter writer;
    // 80000 frames are announced, but only half of them are written before the file is read.
    ASSERT_TRUE (writer.open (path.string(), 48000.0, false, 2 * samples.size()));
    ASSERT_TRUE (writer.write (samples.data(), samples.data(), static_cast<uint32_t> (samples.size())));

    // Part of the audio is on disk; the header still claims none of it until the writer finishes.
    const auto partial = readBytes (path);
    ASSERT_GT (partial.size(), 44u);
    EXPECT_EQ (le32 (partial, 4), 36u);
    EXPECT_EQ (le32 (partial, 40), 0u);

    ASSERT_TRUE (writer.write (samples.data(), samples.data(), static_cast<uint32_t> (samples.size())));
    ASSERT_TRUE (writer.finish());
    const auto whole = readBytes (path);
    // 44 + 80000 × 6 = 480044 bytes.
    EXPECT_EQ (whole.size(), 44u + 2 * samples.size() * 6);
    EXPECT_EQ (le32 (whole, 40), 2 * samples.size() * 6);
}

TEST (WavWriter, APipeGetsTheAnnouncedSizesUpFront)
{
    const auto folder = freshFolder ("pipe");
    const auto fifo = folder / "pipe.wav";
    // A named pipe cannot be seeked back into, so the header must carry the announced sizes before
    // any audio.
    ASSERT_EQ (mkfifo (fifo.c_str(), 0600), 0);

    std::vector<float> left (30000), right (30000);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = static_cast<float> (i % 100) / 100.0f;

    std::vector<unsigned char> piped;
    // The reader's open blocks until a writer opens the pipe. It then reads until the writer
    // closes it.
    std::thread reader ([&] { piped = readBytes (fifo); });

    WavWriter writer;
    const auto opened = writer.open (fifo.string(), 48000.0, false, left.size());
    const auto written = opened && writer.write (left.data(), right.data(), static_cast<uint32_t> (left.size()));
    const auto finished = written && writer.finish();
    if (! opened)
        std::ofstream (fifo).close();   // lets the reader go
    // Joined before any ASSERT, since returning early with the thread still joinable would end the
    // process.
    reader.join();

    ASSERT_TRUE (finished) << writer.error();
    EXPECT_TRUE (std::filesystem::exists (fifo));   // only files it made are removed, never a pipe

    const auto path = folder / "file.wav";
    // The same writer object is used again after finish, for a regular file to compare against.
    ASSERT_TRUE (writer.open (path.string(), 48000.0, false, left.size()));
    ASSERT_TRUE (writer.write (left.data(), right.data(), static_cast<uint32_t> (left.size())));
    ASSERT_TRUE (writer.finish());
    EXPECT_EQ (piped, readBytes (path));
}

TEST (WavWriter, RefusesWhatCannotBeAWavAndLeavesNoFile)
{
    const auto folder = freshFolder ("refused");
    std::ofstream (folder / "blocker").put ('x');

    struct Case { const char* name; std::filesystem::path path; uint64_t frames; const char* error; };
    const Case cases[] {
        { "FolderIsAFile", folder / "blocker" / "out.wav", 100, "Not a directory" },
        { "TooLongForTheHeader", folder / "long.wav", WavWriter::maxFrames (false) + 1, "do not fit in a WAV file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WavWriter writer;
        EXPECT_FALSE (writer.open (c.path.string(), 48000.0, false, c.frames));
        EXPECT_NE (writer.error().find (c.error), std::string::npos) << writer.error();
        EXPECT_FALSE (std::filesystem::exists (c.path));
    }

    // The longest file's sizes still fit in the header's 32 bits; one frame more would not.
    for (const auto asFloat : { false, true })
    {
        const uint64_t frameBytes = asFloat ? 8 : 6;
        // For 24-bit this pins maxFrames to floor((4294967295 − 36) / 6) = 715827876. That frame
        // count gives 4294967292 bytes; one frame more gives 4294967298.
        EXPECT_LE (WavWriter::maxFrames (asFloat) * frameBytes + 36, UINT32_MAX);
        EXPECT_GT ((WavWriter::maxFrames (asFloat) + 1) * frameBytes + 36, UINT32_MAX);
    }
}

TEST (WavWriter, FailsAndRemovesTheFileWhenTheAudioFallsShort)
{
    const auto path = freshFolder ("short") / "short.wav";
    const std::vector<float> samples (10, 0.25f);

    WavWriter writer;
    // 1000 frames are announced but only 10 are written, so finish must fail.
    ASSERT_TRUE (writer.open (path.string(), 48000.0, false, 1000));
    ASSERT_TRUE (writer.write (samples.data(), samples.data(), 10));
    EXPECT_FALSE (writer.finish());
    EXPECT_EQ (writer.error(), "the render ended after 10 of 1000 frames");
    EXPECT_FALSE (std::filesystem::exists (path));
}

TEST (WavWriter, AFailedWriteSaysWhyAndRemovesTheFile)
{
    const auto path = freshFolder ("full") / "full.wav";
    const std::vector<float> samples (100000, 0.25f);

    // A file-size limit stands in for a full disk: the writes fail part-way, as they would there.
    rlimit previous {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &previous), 0);
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of the signal ending
    // the test process.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    // 64 KiB is far below the 100000 × 6 = 600000 bytes the write needs. Only the soft limit is
    // lowered, so the old one can be restored.
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);

    WavWriter writer;
    const auto opened = writer.open (path.string(), 48000.0, false, samples.size());
    const auto written = opened && writer.write (samples.data(), samples.data(), static_cast<uint32_t> (samples.size()));
    const auto finished = written && writer.finish();

    // The limit and handler are restored before any check, so a failing check cannot leave them in
    // place for later tests.
    setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_TRUE (opened);
    EXPECT_FALSE (finished);
    EXPECT_EQ (writer.error(), std::strerror (EFBIG));
    EXPECT_FALSE (std::filesystem::exists (path));
}
