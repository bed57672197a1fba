// The reverb's exact output for a table of settings, pinned by a hash of every sample's bits: the rows reach the
// paths a faster rendering could break (tank lines of one sample, a tank that overflows and starts afresh,
// coefficient updates every sample, near-silence in the low-passes, non-finite input, odd block sizes).
// A change to the sound itself updates the hashes on purpose; the failure message prints the new value.
#include "engine/PlateReverb.h"

#include "tests/support/SampleHash.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace
{
struct ReverbOutputCase
{
    const char* name;
    float sampleRate;
    int coefficientInterval;
    float size;             // parameter value, 0..1
    float decay;            // parameter value; far above 1 makes the tank overflow
    int blockSize;          // 0: block sizes drawn from 1..512
    bool silentStart;       // the first quarter of the input is silence
    bool nonFiniteInput;    // now and then a NaN or an infinity in the input
    std::uint64_t expectedHash;
};

constexpr int numFrames = 24000;

std::uint64_t renderHash (const ReverbOutputCase& row)
{
    PlateReverb reverb;
    reverb.allocateDelayMemory();
    reverb.sampleRate = row.sampleRate;
    reverb.coefficientInterval = row.coefficientInterval;
    reverb.prepare();

    const std::array<float, PlateReverb::numParameters> values { 0.1f, 0.4f, 0.8f, row.decay, 0.01f, row.size, 1.0f, 0.5f, 0.75f };
    for (int index = 0; index < PlateReverb::numParameters; ++index)
        reverb.setParameter (index, values[static_cast<size_t> (index)]);

    juce::Random random (99);
    juce::AudioBuffer<float> buffer (2, 512);
    krevo::test::SampleHash hash;

    for (int done = 0, block = 0; done < numFrames; ++block)
    {
        const auto length = std::min (row.blockSize > 0 ? row.blockSize : 1 + random.nextInt (512), numFrames - done);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
            {
                auto x = done + i < numFrames / 4 && row.silentStart ? 0.0f : random.nextFloat() - 0.5f;
                if (row.nonFiniteInput && random.nextInt (3000) == 0)
                    x = random.nextBool() ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
                buffer.setSample (ch, i, x);
            }

        // bandwidth, damping and pre-delay move now and then, so their smoothing and the filter updates run
        if (block % 7 == 3)
        {
            reverb.setParameter (0, random.nextFloat());
            reverb.setParameter (2, random.nextFloat());
            reverb.setParameter (4, random.nextFloat() * 0.05f);
        }

        reverb.process (buffer, length);

        for (int ch = 0; ch < 2; ++ch)
            hash.add (buffer.getReadPointer (ch), length);

        done += length;
    }

    return hash.value;
}

class PlateReverbOutput : public ::testing::TestWithParam<ReverbOutputCase> {};
} // namespace

TEST_P (PlateReverbOutput, RendersTheSameBitsAsBefore)
{
    const auto& row = GetParam();
    krevo::test::SampleHash printable;
    printable.value = renderHash (row);
    EXPECT_EQ (printable.value, row.expectedHash) << "the output changed; its hash is now " << printable.text();
}

INSTANTIATE_TEST_SUITE_P (Settings, PlateReverbOutput,
    ::testing::Values (
        ReverbOutputCase { "MasterAt48k", 48000.0f, 48, 0.5f, 0.4f, 64, false, false, 0x0a4b2224bfabc6e6ull },
        ReverbOutputCase { "SmallestTankAt8k", 8000.0f, 8, 0.0f, 0.9f, 100, false, false, 0xe333b3bf0a9a32a5ull },
        ReverbOutputCase { "TankLinesOfOneSample", 200.0f, 1, 0.0f, 0.9f, 7, false, false, 0x7fc8277572f62390ull },
        ReverbOutputCase { "OverflowingTank", 48000.0f, 1, 0.3f, 1.0e20f, 33, false, false, 0xd2eaaa7e28896909ull },
        ReverbOutputCase { "OverflowingTankUpdatingEverySample", 44100.0f, 0, 0.2f, 1.0e20f, 0, false, false, 0x8568cc35181dda01ull },
        ReverbOutputCase { "SilenceThenNoiseWithNonFinite", 44100.0f, 44, 1.0f, 0.7f, 0, true, true, 0x834ec7ea31c4c33full }),
    [] (const auto& info) { return std::string (info.param.name); });
