/*
 * Checks the 60 embedded drum samples, 15 variants in each of the kick, snare, noise1 and noise2
 * banks, in two ways: by reading their WAV bytes directly and by decoding them through JUCE's WAV
 * reader. allSamples builds the parameter list that the EverySample suite runs over, and
 * sampleNamed looks up single entries for the tests tied to particular files. openReader and
 * readAll decode, chunksOf and readLE32 walk the raw RIFF layout, and energyShare measures
 * spectral balance. The expected header, chunk-size and frame-count figures connect the raw layout
 * to what the reader reports: a 24-bit mono data chunk of 529200 bytes gives 176400 frames.
 */
#include "resources/Resources.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace
{
// Four banks, each holding variants 0 to 14 in allSamples; the frame-count test picks its expected
// length by bank.
enum class Bank { kick, snare, noise1, noise2 };

// One embedded file. name is the BinaryData identifier as text and serves as the test name and in
// failure output; data and size point at the embedded bytes, which are read in place and never
// copied here.
struct Sample
{
    const char* name;
    const char* data;
    int size;
    Bank bank;
    int variant;   // 0..14
};

// Stringizes the identifier for name and pastes Size onto it, so each entry's label, bytes and
// length all come from one name.
#define KREVO_SAMPLE(id, bank, variant) Sample { #id, BinaryData::id, BinaryData::id##Size, Bank::bank, variant }

// Builds a new vector on every call, holding 60 entries in bank order; sampleNamed keeps its own
// copy.
std::vector<Sample> allSamples()
{
    return {
        KREVO_SAMPLE (krevo_kick1_wav, kick, 0), KREVO_SAMPLE (krevo_kick2_wav, kick, 1), KREVO_SAMPLE (krevo_kick3_wav, kick, 2),
        KREVO_SAMPLE (krevo_kick4_wav, kick, 3), KREVO_SAMPLE (krevo_kick5_wav, kick, 4), KREVO_SAMPLE (krevo_kick6_wav, kick, 5),
        KREVO_SAMPLE (krevo_kick7_wav, kick, 6), KREVO_SAMPLE (krevo_kick8_wav, kick, 7), KREVO_SAMPLE (krevo_kick9_wav, kick, 8),
        KREVO_SAMPLE (krevo_kick10_wav, kick, 9), KREVO_SAMPLE (krevo_kick11_wav, kick, 10), KREVO_SAMPLE (krevo_kick12_wav, kick, 11),
        KREVO_SAMPLE (krevo_kick13_wav, kick, 12), KREVO_SAMPLE (krevo_kick14_wav, kick, 13), KREVO_SAMPLE (krevo_kick15_wav, kick, 14),
        KREVO_SAMPLE (krevo_snare1_wav, snare, 0), KREVO_SAMPLE (krevo_snare2_wav, snare, 1), KREVO_SAMPLE (krevo_snare3_wav, snare, 2),
        KREVO_SAMPLE (krevo_snare4_wav, snare, 3), KREVO_SAMPLE (krevo_snare5_wav, snare, 4), KREVO_SAMPLE (krevo_snare6_wav, snare, 5),
        KREVO_SAMPLE (krevo_snare7_wav, snare, 6), KREVO_SAMPLE (krevo_snare8_wav, snare, 7), KREVO_SAMPLE (krevo_snare9_wav, snare, 8),
        KREVO_SAMPLE (krevo_snare10_wav, snare, 9), KREVO_SAMPLE (krevo_snare11_wav, snare, 10), KREVO_SAMPLE (krevo_snare12_wav, snare, 11),
        KREVO_SAMPLE (krevo_snare13_wav, snare, 12), KREVO_SAMPLE (krevo_snare14_wav, snare, 13), KREVO_SAMPLE (krevo_snare15_wav, snare, 14),
        KREVO_SAMPLE (krevo_noise1_1_wav, noise1, 0), KREVO_SAMPLE (krevo_noise1_2_wav, noise1, 1), KREVO_SAMPLE (krevo_noise1_3_wav, noise1, 2),
        KREVO_SAMPLE (krevo_noise1_4_wav, noise1, 3), KREVO_SAMPLE (krevo_noise1_5_wav, noise1, 4), KREVO_SAMPLE (krevo_noise1_6_wav, noise1, 5),
        KREVO_SAMPLE (krevo_noise1_7_wav, noise1, 6), KREVO_SAMPLE (krevo_noise1_8_wav, noise1, 7), KREVO_SAMPLE (krevo_noise1_9_wav, noise1, 8),
        KREVO_SAMPLE (krevo_noise1_10_wav, noise1, 9), KREVO_SAMPLE (krevo_noise1_11_wav, noise1, 10), KREVO_SAMPLE (krevo_noise1_12_wav, noise1, 11),
        KREVO_SAMPLE (krevo_noise1_13_wav, noise1, 12), KREVO_SAMPLE (krevo_noise1_14_wav, noise1, 13), KREVO_SAMPLE (krevo_noise1_15_wav, noise1, 14),
        KREVO_SAMPLE (krevo_noise2_1_wav, noise2, 0), KREVO_SAMPLE (krevo_noise2_2_wav, noise2, 1), KREVO_SAMPLE (krevo_noise2_3_wav, noise2, 2),
        KREVO_SAMPLE (krevo_noise2_4_wav, noise2, 3), KREVO_SAMPLE (krevo_noise2_5_wav, noise2, 4), KREVO_SAMPLE (krevo_noise2_6_wav, noise2, 5),
        KREVO_SAMPLE (krevo_noise2_7_wav, noise2, 6), KREVO_SAMPLE (krevo_noise2_8_wav, noise2, 7), KREVO_SAMPLE (krevo_noise2_9_wav, noise2, 8),
        KREVO_SAMPLE (krevo_noise2_10_wav, noise2, 9), KREVO_SAMPLE (krevo_noise2_11_wav, noise2, 10), KREVO_SAMPLE (krevo_noise2_12_wav, noise2, 11),
        KREVO_SAMPLE (krevo_noise2_13_wav, noise2, 12), KREVO_SAMPLE (krevo_noise2_14_wav, noise2, 13), KREVO_SAMPLE (krevo_noise2_15_wav, noise2, 14),
    };
}

#undef KREVO_SAMPLE

std::unique_ptr<juce::AudioFormatReader> openReader (const Sample& sample)
{
    // As the kit assembly does it: the reader reads the embedded bytes in place.
    auto stream = std::make_unique<juce::MemoryInputStream> (sample.data, static_cast<size_t> (sample.size), false);
    // Passing false leaves the stream alive if opening fails, so the unique_ptr still frees it in
    // that case.
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (stream.get(), false));
    // On success the reader owns the stream, so the unique_ptr must let go of it or it would be
    // deleted twice; bytes the WAV format rejects give a null reader.
    if (reader != nullptr)
        stream.release();
    return reader;
}

// Decodes the whole file into one channel, taking the left channel only, with the buffer length
// taken from lengthInSamples. An undecodable file yields an empty buffer, which callers detect by
// its zero sample count.
juce::AudioBuffer<float> readAll (const Sample& sample)
{
    const auto reader = openReader (sample);
    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> buffer (1, static_cast<int> (reader->lengthInSamples));
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
    return buffer;
}

std::uint32_t readLE32 (const char* bytes) noexcept
{
    const auto* b = reinterpret_cast<const unsigned char*> (bytes);
    // b[3] is widened before the 24-bit shift so its top bit lands in an unsigned value rather
    // than an int's sign bit; the lower three bytes fit in an int as promoted.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t> (b[3]) << 24);
}

/** Chunk ids after the "WAVE" tag, walked by the sizes in the file (bounded by the block, not the RIFF size). */
std::vector<std::pair<std::string, std::uint32_t>> chunksOf (const Sample& sample)
{
    std::vector<std::pair<std::string, std::uint32_t>> chunks;
    // Starts after the 12 bytes of RIFF id, RIFF size and WAVE tag. It stops once fewer than 8
    // bytes remain for a chunk header, so a RIFF size larger than the block is never followed.
    for (int pos = 12; pos + 8 <= sample.size;)
    {
        const auto size = readLE32 (sample.data + pos + 4);
        chunks.emplace_back (std::string (sample.data + pos, 4), size);
        // An odd-sized chunk carries one pad byte. Kick4's 74895-byte data chunk, for example,
        // advances pos by 8 + 74895 + 1.
        pos += 8 + static_cast<int> (size) + static_cast<int> (size & 1);
    }
    return chunks;
}

/** Share of a sound's energy, over its first `seconds`, that passes a filter. */
double energyShare (const juce::AudioBuffer<float>& buffer, double seconds, const juce::IIRCoefficients& filterCoefficients)
{
    // Limits the measurement to the buffer length at a fixed 44100 Hz rate. 0.2 s is 8820 samples,
    // so a shorter sound is measured whole.
    const auto numSamples = std::min (buffer.getNumSamples(), static_cast<int> (seconds * 44100.0));
    // A fresh filter on each call keeps filter state from carrying over from one sound to the
    // next.
    juce::IIRFilter filter;
    filter.setCoefficients (filterCoefficients);

    auto total = 0.0, passed = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = buffer.getSample (0, i);
        const auto y = filter.processSingleSampleRaw (x);
        total += static_cast<double> (x) * x;
        passed += static_cast<double> (y) * y;
    }
    // Silence gives 0 instead of dividing by zero.
    return total > 0.0 ? passed / total : 0.0;
}

// Lets GoogleTest show a parameter by its name in failure messages instead of as raw bytes.
void PrintTo (const Sample& sample, std::ostream* out) { *out << sample.name; }

class EverySample : public ::testing::TestWithParam<Sample> {};

TEST_P (EverySample, OpensAsMono24BitAt44100WithItsBanksFrameCount)
{
    const auto& sample = GetParam();
    const auto reader = openReader (sample);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_FALSE (reader->usesFloatingPointData);

    const auto frames = reader->lengthInSamples;
    switch (sample.bank)
    {
        // Kick and snare lengths vary slightly between variants, so only a window is checked. The
        // noise banks are exact: 176400 frames is 4 s and 88200 is 2 s at 44100 Hz.
        case Bank::kick:   EXPECT_TRUE (frames >= 24872 && frames <= 24984) << frames; break;
        case Bank::snare:  EXPECT_TRUE (frames >= 24473 && frames <= 25105) << frames; break;
        case Bank::noise1: EXPECT_EQ (frames, 176400); break;
        case Bank::noise2: EXPECT_EQ (frames, 88200); break;
    }
}

TEST_P (EverySample, HasAPlainPcmHeader)
{
    const auto& sample = GetParam();
    // 44 bytes is this plain layout: 12 for RIFF/WAVE, 24 for the 16-byte fmt chunk with its
    // header, and 8 for the data chunk header.
    ASSERT_GE (sample.size, 44);
    EXPECT_EQ (std::string (sample.data, 4), "RIFF");
    EXPECT_EQ (std::string (sample.data + 8, 4), "WAVE");
    EXPECT_EQ (std::string (sample.data + 12, 4), "fmt ");
    EXPECT_EQ (readLE32 (sample.data + 16), 16u);
    EXPECT_EQ (readLE32 (sample.data + 20), 0x00010001u);   // PCM, one channel
    EXPECT_EQ (readLE32 (sample.data + 24), 44100u);
    // The byte rate is sample rate times block align: 44100 × 3 = 132300.
    EXPECT_EQ (readLE32 (sample.data + 28), 132300u);
    EXPECT_EQ (readLE32 (sample.data + 32), 0x00180003u);   // block align 3, 24 bits
    EXPECT_EQ (std::string (sample.data + 36, 4), "data");
}

TEST_P (EverySample, SitsBelowFullScaleWithoutDcAndStartsAtOnce)
{
    const auto buffer = readAll (GetParam());
    ASSERT_GT (buffer.getNumSamples(), 0);

    const auto* x = buffer.getReadPointer (0);
    auto peak = 0.0, sum = 0.0;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        peak = std::max (peak, static_cast<double> (std::abs (x[i])));
        sum += x[i];
    }

    // A peak of 0.8 is about -1.9 dBFS and passes, while a peak of 1.0 (0 dBFS) fails. A silent
    // file gives log10 of zero, which is minus infinity and also fails.
    const auto peakDb = 20.0 * std::log10 (peak);
    EXPECT_TRUE (peakDb >= -3.0 && peakDb <= -1.0) << peakDb << " dBFS";
    // The mean is taken over all frames, so a constant offset of 0.001 of full scale already
    // fails.
    EXPECT_LT (std::abs (sum / buffer.getNumSamples()), 1.0e-3) << "DC offset";
    EXPECT_NE (x[0], 0.0f) << "the first frame is the attack";
    EXPECT_LT (std::abs (x[buffer.getNumSamples() - 1]), 1.0e-3f) << "ends without a click";
}

// Each sample's BinaryData name becomes its test name; these names are plain identifiers, which
// GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P (Banks, EverySample, ::testing::ValuesIn (allSamples()),
                          [] (const auto& info) { return std::string (info.param.name); });

// The list is built once on first use and then kept. A name not in it throws an exception carrying
// that name, which fails the calling test.
const Sample& sampleNamed (const char* name)
{
    static const auto samples = allSamples();
    for (const auto& sample : samples)
        if (std::string (sample.name) == name)
            return sample;
    throw std::runtime_error (name);
}

TEST (SampleBanks, OddDataSizeIsPaddedAndReadToTheLastFrame)
{
    const auto& kick4 = sampleNamed ("krevo_kick4_wav");
    const auto chunks = chunksOf (kick4);
    ASSERT_EQ (chunks.size(), 2u);
    EXPECT_EQ (chunks[1].first, "data");
    EXPECT_EQ (chunks[1].second, 74895u);
    // The file size breaks down as 12 for RIFF/WAVE, 24 for the fmt chunk, 8 for the data header,
    // 74895 data bytes and the one pad byte, making 74940 in all.
    EXPECT_EQ (kick4.size, 12 + 24 + 8 + 74895 + 1);
    // 74895 bytes / 3 bytes per frame = 24965 frames, so the reader reaches the last frame and
    // ignores the pad byte.
    EXPECT_EQ (openReader (kick4)->lengthInSamples, 24965);
}

TEST (SampleBanks, Noise1CarriesListAndId3ChunksAfterItsData)
{
    struct Row { const char* name; std::uint32_t listBytes, id3Bytes; int fileBytes; };
    // The file sizes follow from the chunks: 12 + 24 + (8 + 529200) + (8 + 36) + (8 + 46) =
    // 529342. The rows with 38 and 48 bytes add four bytes, and the RIFF size is the file size
    // less its own 8-byte header.
    for (const auto& row : { Row { "krevo_noise1_1_wav", 36, 46, 529342 }, Row { "krevo_noise1_3_wav", 36, 46, 529342 },
                             Row { "krevo_noise1_4_wav", 38, 48, 529346 }, Row { "krevo_noise1_15_wav", 38, 48, 529346 } })
    {
        SCOPED_TRACE (row.name);
        const auto& sample = sampleNamed (row.name);
        const auto chunks = chunksOf (sample);
        ASSERT_EQ (chunks.size(), 4u);
        EXPECT_EQ (chunks[1], std::make_pair (std::string ("data"), 529200u));
        EXPECT_EQ (chunks[2], std::make_pair (std::string ("LIST"), row.listBytes));
        EXPECT_EQ (chunks[3], std::make_pair (std::string ("id3 "), row.id3Bytes));
        EXPECT_EQ (sample.size, row.fileBytes);
        EXPECT_EQ (readLE32 (sample.data + 4), static_cast<std::uint32_t> (row.fileBytes - 8));
        // 529200 bytes / 3 = 176400 frames, so the trailing LIST and id3 chunks do not lengthen
        // the audio.
        EXPECT_EQ (openReader (sample)->lengthInSamples, 176400);
    }
}

TEST (SampleBanks, Noise2HeaderClaimsMoreThanTheFileHolds)
{
    struct Row { const char* name; std::uint32_t listBytes, riffSize; int fileBytes; };
    // Here the RIFF size exceeds the block: 264784 + 8 = 264792 against 264690 bytes. chunksOf is
    // bounded by the block, so it still finds exactly fmt, data and LIST, since 12 + 24 + 8 +
    // 264600 + 8 + 38 = 264690.
    for (const auto& row : { Row { "krevo_noise2_1_wav", 38, 264784, 264690 }, Row { "krevo_noise2_9_wav", 38, 264784, 264690 },
                             Row { "krevo_noise2_10_wav", 40, 264788, 264692 }, Row { "krevo_noise2_15_wav", 40, 264788, 264692 } })
    {
        SCOPED_TRACE (row.name);
        const auto& sample = sampleNamed (row.name);
        const auto chunks = chunksOf (sample);
        ASSERT_EQ (chunks.size(), 3u);
        EXPECT_EQ (chunks[1], std::make_pair (std::string ("data"), 264600u));
        EXPECT_EQ (chunks[2], std::make_pair (std::string ("LIST"), row.listBytes));
        EXPECT_EQ (sample.size, row.fileBytes);
        EXPECT_EQ (readLE32 (sample.data + 4), row.riffSize);
        // 264600 / 3 = 88200 frames, so the reader keeps to the data chunk's own size rather than
        // the RIFF size.
        EXPECT_EQ (openReader (sample)->lengthInSamples, 88200);
    }
}

TEST (SampleBanks, VariantsOfABankDifferButKeepTheirCharacter)
{
    // Measured over what a voice plays (its decay lasts at most 0.2 s for kick and snare, 1 s for
    // the hats): a kick lives below 150 Hz, a snare has both a body and bright wires, the noises
    // are nearly all above 4 kHz.
    const auto lows = juce::IIRCoefficients::makeLowPass (44100.0, 150.0);
    const auto body = juce::IIRCoefficients::makeBandPass (44100.0, 220.0, 0.7);
    const auto highs = juce::IIRCoefficients::makeHighPass (44100.0, 4000.0);
    // Each row names a bank, how many seconds to measure, a filter and the allowed range of energy
    // share. Every sample in that bank must fall inside the range.
    struct Character { Bank bank; double seconds; juce::IIRCoefficients band; double lowest, highest; const char* what; };
    const Character characters[] = {
        { Bank::kick, 0.2, lows, 0.5, 1.0, "kick lows" },      { Bank::kick, 0.2, highs, 0.0, 0.02, "kick highs" },
        { Bank::snare, 0.2, body, 0.15, 0.7, "snare body" },   { Bank::snare, 0.2, highs, 0.25, 0.8, "snare wires" },
        { Bank::noise1, 1.0, highs, 0.85, 1.0, "noise1 highs" }, { Bank::noise2, 1.0, highs, 0.85, 1.0, "noise2 highs" },
    };

    // Every sample is decoded once up front, because both the band checks and the 1770 pairwise
    // comparisons (60 × 59 / 2) reuse the buffers.
    std::vector<std::pair<Sample, juce::AudioBuffer<float>>> decoded;
    for (const auto& sample : allSamples())
        decoded.emplace_back (sample, readAll (sample));

    for (const auto& character : characters)
        for (const auto& [sample, buffer] : decoded)
            if (sample.bank == character.bank)
            {
                const auto share = energyShare (buffer, character.seconds, character.band);
                EXPECT_TRUE (share >= character.lowest && share <= character.highest) << character.what << " of " << sample.name << ": " << share;
            }

    for (size_t i = 0; i < decoded.size(); ++i)
        for (size_t j = 0; j < i; ++j)
        {
            const auto& a = decoded[i].second;
            const auto& b = decoded[j].second;
            // Only the common length is compared. A sound that matches the start of a longer one
            // therefore counts as a repeat.
            const auto n = static_cast<size_t> (std::min (a.getNumSamples(), b.getNumSamples()));
            EXPECT_NE (std::memcmp (a.getReadPointer (0), b.getReadPointer (0), sizeof (float) * n), 0)
                << decoded[i].first.name << " repeats " << decoded[j].first.name;
        }
}
} // namespace
