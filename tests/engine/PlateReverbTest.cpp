/*
 * Unit tests for PlateReverb and its damping low-pass. They check line lengths and starting taps
 * per sample rate, and exact passthrough at mix 0 and while no delay memory exists. They check
 * that output does not depend on block size once smoothing has settled, and that long noise runs
 * stay finite and fade below -120 dB. They also cover pre-delay shrinking, which lines a size
 * change clears, no allocation while processing, and that non-finite input does not persist. Most
 * tests build the reverb through masterReverb: it allocates memory, sets rate and coefficient
 * interval, prepares, sets all nine parameters and prepares again. Parameter 4 is the pre-delay
 * (1.0 is 200 ms), 5 the size and 7 the mix.
 */
#include "engine/PlateReverb.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/AudioChecks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace
{
// A reverb set up as the processor sets up its master reverb.
std::unique_ptr<PlateReverb> masterReverb (float sampleRate, float mix = 0.35f)
{
    auto reverb = std::make_unique<PlateReverb>();
    reverb->allocateDelayMemory();
    reverb->sampleRate = sampleRate;
    // The interval is the rate / 1000, truncated: 48 at 48 kHz and 44 at 44.1 kHz.
    reverb->coefficientInterval = static_cast<int> (sampleRate / 1000.0f);
    reverb->prepare();
    // Values in parameter order; index 7 takes the mix argument, so callers can pass 0 for a dry
    // reverb.
    const std::array<float, 9> values { 0.1f, 0.4f, 0.8f, 0.4f, 0.01f, 0.5f, 1.0f, mix, 0.75f };
    for (int index = 0; index < 9; ++index)
        reverb->setParameter (index, values[static_cast<size_t> (index)]);
    reverb->prepare();
    return reverb;
}

// Fills every channel with uniform noise in [-0.5, 0.5) from the given generator, so a fixed seed
// repeats the same input.
void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, random.nextFloat() - 0.5f);
}

// Expected lengths for one sample rate: four tank allpasses, four tank delays, four input
// diffusers and two early lines.
struct LengthCase
{
    const char* name;
    float sampleRate;
    std::array<int, 4> allpasses, delays, diffusers;
    std::array<int, 2> early;
};

class ReverbLengths : public ::testing::TestWithParam<LengthCase> {};
} // namespace

TEST_P (ReverbLengths, FollowTheRateAndSize)
{
    const auto& c = GetParam();
    // Built with the default mix of 0.35; the lengths come from the rate and the size parameter
    // value of 0.5.
    const auto reverb = masterReverb (c.sampleRate);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (reverb->getTankAllpass (i).length, c.allpasses[static_cast<size_t> (i)]);
        EXPECT_EQ (reverb->getTankDelay (i).length, c.delays[static_cast<size_t> (i)]);
        EXPECT_EQ (reverb->getInputDiffuser (i).length, c.diffusers[static_cast<size_t> (i)]);
    }
    EXPECT_EQ (reverb->getEarlyLine (0).length, c.early[0]);
    EXPECT_EQ (reverb->getEarlyLine (1).length, c.early[1]);
}

// 48 kHz: 0.02 x 48000 x 0.525f truncates to 503, not 504 (the size is a float just under 0.525)
INSTANTIATE_TEST_SUITE_P (Processor, ReverbLengths,
    ::testing::Values (LengthCase { "At44k", 44100.0f, { 463, 1389, 694, 2060 }, { 3472, 2778, 3241, 2546 },
                                    { 211, 158, 560, 410 }, { 3924, 3042 } },
                       LengthCase { "At48k", 48000.0f, { 503, 1511, 755, 2242 }, { 3779, 3023, 3527, 2771 },
                                    { 230, 172, 609, 446 }, { 4272, 3312 } },
                       LengthCase { "At384k", 384000.0f, { 4031, 12095, 6047, 17942 }, { 30239, 24191, 28223, 22175 },
                                    { 1843, 1382, 4876, 3571 }, { 34176, 26496 } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (PlateReverb, LinesNeverOutgrowTheirCapacity)
{
    // At 4 MHz, size 1 asks for 0.15 s, which is 600000 samples. The tank delays must read exactly
    // maxLineLength, and the allpasses at most that.
    const auto reverb = masterReverb (4.0e6f);
    reverb->setParameter (5, 1.0f);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (reverb->getTankDelay (i).length, PlateReverb::maxLineLength);
        EXPECT_LE (reverb->getTankAllpass (i).length, PlateReverb::maxLineLength);
    }

    juce::AudioBuffer<float> buffer (2, 4096);
    juce::Random random (23);
    for (int block = 0; block < 60; ++block)   // past the capacity, so every index wraps at least once
    {
        fillNoise (buffer, random);
        reverb->process (buffer, buffer.getNumSamples());
        ASSERT_TRUE (krevo::test::allFinite (buffer));
    }
    // After wrapping many times, the write index of tank delay 0 must still be inside the line.
    EXPECT_LT (reverb->getTankDelay (0).index[0], PlateReverb::maxLineLength);
}

TEST (PlateReverb, TapsStartWhereTheTableSaysAt44k)
{
    const auto reverb = masterReverb (44100.0f);
    // Starting tap positions after prepare at 44.1 kHz, pinned one by one. A change to the tap
    // table or its scaling shows up here.
    EXPECT_EQ (reverb->getTankAllpass (1).index[1], 138);
    EXPECT_EQ (reverb->getTankAllpass (1).index[2], 949);
    EXPECT_EQ (reverb->getTankAllpass (3).index[1], 717);
    EXPECT_EQ (reverb->getTankDelay (0).index[3], 2801);
    EXPECT_EQ (reverb->getTankDelay (2).index[3], 0);
    EXPECT_EQ (reverb->getEarlyLine (0).index[6], 3051);
    EXPECT_EQ (reverb->getEarlyLine (0).index[7], 0);
}

TEST (PlateReverb, MixZeroPassesTheInputExactly)
{
    // At mix 0, the output must equal the input bit for bit over 20 blocks, even while the tank
    // fills.
    const auto reverb = masterReverb (48000.0f, 0.0f);
    juce::Random random (7);
    juce::AudioBuffer<float> buffer (2, 512), input (2, 512);
    for (int block = 0; block < 20; ++block)
    {
        fillNoise (buffer, random);
        input.makeCopyOf (buffer);
        reverb->process (buffer, buffer.getNumSamples());
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i));
    }
}

TEST (PlateReverb, OnceSettledTheBlockSizeDoesNotMatter)
{
    const auto small = masterReverb (44100.0f);
    const auto large = masterReverb (44100.0f);
    juce::Random random (11);
    juce::AudioBuffer<float> noise (2, 44100);
    fillNoise (noise, random);

    const auto processInBlocks = [] (PlateReverb& reverb, juce::AudioBuffer<float>& buffer, int blockSize)
    {
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            const std::array<float*, 2> channels { buffer.getWritePointer (0, start), buffer.getWritePointer (1, start) };
            // Input and output use the same channel array, so the block is processed in place. For
            // 500-sample blocks, 44100 leaves a final block of 100 samples, which std::min keeps
            // inside the buffer.
            reverb.process (channels.data(), channels.data(), std::min (blockSize, buffer.getNumSamples() - start));
        }
    };

    juce::AudioBuffer<float> a (noise), b (noise);
    processInBlocks (*small, a, 512);   // the smoothed values settle on their targets
    processInBlocks (*large, b, 512);

    fillNoise (noise, random);
    a.makeCopyOf (noise);
    b.makeCopyOf (noise);
    processInBlocks (*small, a, 64);
    processInBlocks (*large, b, 500);

    // Once smoothing has settled, output rendered in 64-sample and 500-sample blocks may differ by
    // at most 1e-5 per sample.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 44100; ++i)
            ASSERT_NEAR (a.getSample (ch, i), b.getSample (ch, i), 1.0e-5f) << "channel " << ch << ", sample " << i;
}

class ReverbAtRate : public ::testing::TestWithParam<float> {};

TEST_P (ReverbAtRate, SixtySecondsOfNoiseStayFiniteAndDieAway)
{
    const juce::ScopedNoDenormals noDenormals;   // as the render runs it
    const auto rate = GetParam();
    const auto reverb = masterReverb (rate);
    juce::Random random (3);
    juce::AudioBuffer<float> buffer (2, 512);

    // Rounds up: at 48 kHz, 48000 / 512 truncates to 93, giving 94 blocks a second.
    const auto blocksPerSecond = static_cast<int> (rate / 512.0f) + 1;
    for (int block = 0; block < 60 * blocksPerSecond; ++block)
    {
        fillNoise (buffer, random);
        reverb->process (buffer, 512);
        ASSERT_TRUE (krevo::test::allFinite (buffer)) << "block " << block;
    }

    // After 60 s of noise come 5 s of silence. Only blocks from the start of the fifth silent
    // second count toward the tail peak.
    float tailPeak = 0.0f;
    for (int block = 0; block < 5 * blocksPerSecond; ++block)
    {
        buffer.clear();
        reverb->process (buffer, 512);
        ASSERT_TRUE (krevo::test::allFinite (buffer));
        if (block >= 4 * blocksPerSecond)
            tailPeak = std::max (tailPeak, krevo::test::peak (buffer));
    }
    EXPECT_LT (krevo::test::toDecibels (tailPeak), -120.0f);
}

INSTANTIATE_TEST_SUITE_P (Rates, ReverbAtRate, ::testing::Values (22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f),
                          [] (const auto& info) { return std::to_string (static_cast<int> (info.param)) + "Hz"; });

TEST (PlateReverb, DampingLowpassStaysStableAtEveryRate)
{
    for (const auto rate : { 8000.0f, 11025.0f, 22050.0f, 30000.0f, 32000.0f, 44100.0f, 384000.0f })
    {
        SCOPED_TRACE (rate);
        ReverbLowpass filter;
        // The filter runs at four times the rate. At 8 kHz the oversampled Nyquist is 16 kHz,
        // below the 18.5 kHz cutoff, yet for input within ±0.5 the output must stay finite and
        // under 2.
        filter.oversampledRate = 4.0f * rate;
        filter.setCutoff (18500.0f);   // the highest cutoff the parameters reach
        juce::Random random (5);
        float peak = 0.0f;
        for (int i = 0; i < 100000; ++i)
            peak = std::max (peak, std::abs (filter.process (random.nextFloat() - 0.5f)));
        EXPECT_TRUE (std::isfinite (peak));
        EXPECT_LT (peak, 2.0f);
    }
}

TEST (PlateReverb, ShrinkingPreDelayKeepsItsIndexInsideTheLine)
{
    const auto reverb = masterReverb (48000.0f);
    // 30 blocks of 512 samples make 15360, more than the 9600 samples of 200 ms at 48 kHz, and the
    // write index is required to end past 512.
    reverb->setParameter (4, 1.0f);   // 200 ms
    juce::AudioBuffer<float> buffer (2, 512);
    juce::Random random (9);
    for (int block = 0; block < 30; ++block)
    {
        fillNoise (buffer, random);
        reverb->process (buffer, 512);
    }
    ASSERT_GT (reverb->getPreDelayLine().index[0], 512);

    reverb->setParameter (4, 0.0f);   // the wrap point falls below the write index within one block
    for (int block = 0; block < 3; ++block)
    {
        fillNoise (buffer, random);
        reverb->process (buffer, 512);
        // While the line shortens, the write index must never pass its length, or 1 once the
        // length is 0. After three blocks the length is expected to be 0.
        EXPECT_LE (reverb->getPreDelayLine().index[0], std::max (1, reverb->getPreDelayLine().length));
        EXPECT_TRUE (krevo::test::allFinite (buffer));
    }
    EXPECT_EQ (reverb->getPreDelayLine().length, 0);
}

TEST (PlateReverb, SizeClearsOnlyTheTank)
{
    const auto reverb = masterReverb (44100.0f);
    juce::AudioBuffer<float> buffer (2, 4410);
    juce::Random random (13);
    fillNoise (buffer, random);
    reverb->process (buffer, buffer.getNumSamples());

    // A line counts as silent only when every sample of its whole buffer is exactly zero, not just
    // those within its active length.
    const auto silent = [] (const auto& line)
    { return std::all_of (line.buffer.begin(), line.buffer.end(), [] (float s) { return s == 0.0f; }); };
    ASSERT_FALSE (silent (reverb->getTankDelay (0)));

    reverb->setParameter (5, 1.0f);
    EXPECT_EQ (reverb->getSize(), 1.0f);
    EXPECT_EQ (reverb->getTankDelay (0).length, 6615);   // 0.15 x 44100
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE (silent (reverb->getTankDelay (i)));
        EXPECT_TRUE (silent (reverb->getTankAllpass (i)));
        EXPECT_FALSE (silent (reverb->getInputDiffuser (i)));
    }
    EXPECT_FALSE (silent (reverb->getEarlyLine (0)));
    EXPECT_FALSE (silent (reverb->getPreDelayLine()));
}

TEST (PlateReverb, IdleReverbHoldsNoDelayMemoryAndPassesInput)
{
    PlateReverb reverb;
    EXPECT_FALSE (reverb.hasDelayMemory());
    // Even at mix 1, channel 0 must come out unchanged while no delay memory is allocated.
    reverb.setParameter (7, 1.0f);

    juce::AudioBuffer<float> buffer (2, 64);
    juce::Random random (1);
    fillNoise (buffer, random);
    const juce::AudioBuffer<float> input (buffer);
    reverb.process (buffer, 64);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (buffer.getSample (0, i), input.getSample (0, i));

    reverb.allocateDelayMemory();
    EXPECT_TRUE (reverb.hasDelayMemory());
    // After allocation, each tank delay buffer holds maxLineLength samples.
    EXPECT_EQ (reverb.getTankDelay (0).buffer.size(), static_cast<size_t> (PlateReverb::maxLineLength));
}

TEST (PlateReverb, ProcessingAllocatesNothing)
{
    const auto reverb = masterReverb (48000.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);

    // The counter is created after masterReverb has finished its own allocation, so only what
    // happens during the process calls below is counted.
    const krevo::test::AllocationCounter counter;
    for (int block = 0; block < 20; ++block)
        reverb->process (buffer, 512);
    EXPECT_EQ (counter.count(), 0u);
}

TEST (PlateReverb, NonFiniteInputDoesNotStayInTheTank)
{
    const auto reverb = masterReverb (48000.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::Random random (17);
    fillNoise (buffer, random);
    // A NaN on the left and an infinity on the right. This block's output is not checked; only the
    // 50 blocks that follow must be finite.
    buffer.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 200, std::numeric_limits<float>::infinity());
    reverb->process (buffer, 512);

    for (int block = 0; block < 50; ++block)
    {
        fillNoise (buffer, random);
        reverb->process (buffer, 512);
        ASSERT_TRUE (krevo::test::allFinite (buffer)) << "block " << block;
    }
}
