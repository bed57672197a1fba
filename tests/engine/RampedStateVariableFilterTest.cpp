/*
 * Checks a ramped state-variable filter by feeding it sines, noise, clicks and non-finite values
 * and measuring what comes out. The tests cover steady-state gain at the cutoff against the
 * analogue formulas, and how the first setSampleRate and later ones start or leave parameter
 * ramps. They also cover how many frames a cutoff ramp takes, how cutoff and resonance are
 * clamped, and stability at the highest cutoff at every host rate. The last test requires that
 * processStereo gives exactly the bits of per-sample processing. Each test builds its own filter,
 * and setters are called before and after setSampleRate to cover both orders.
 */
#include "engine/RampedStateVariableFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
constexpr double twoPi = 6.283185307179586;

// Steady-state gain of both channels for a sine at frequencyHz, measured by RMS over the last half second.
std::pair<double, double> sineGain (RampedStateVariableFilter& filter, double sampleRate, double frequencyHz)
{
    // One and a half seconds in all, measuring only the last half: the first second lets the
    // start-up transient and any parameter ramp die away. At 48000 Hz, total is 72000 frames and
    // measuring starts at frame 48000.
    const auto total = static_cast<int> (sampleRate * 1.5);
    const auto measureFrom = total - static_cast<int> (sampleRate * 0.5);
    double sumIn = 0.0, sumLeft = 0.0, sumRight = 0.0;

    for (int i = 0; i < total; ++i)
    {
        const auto x = static_cast<float> (0.25 * std::sin (twoPi * frequencyHz * i / sampleRate));
        // Channel 0 is processed before channel 1 on every frame, the same order the block test
        // uses; both channels get the same input, so both gains should match.
        const auto left = filter.processSample (x, 0);
        const auto right = filter.processSample (x, 1);
        if (i >= measureFrom)
        {
            sumIn += static_cast<double> (x) * x;
            sumLeft += static_cast<double> (left) * left;
            sumRight += static_cast<double> (right) * right;
        }
    }

    // Dividing output energy by input energy cancels the 0.25 amplitude and the number of measured
    // frames, leaving the linear RMS gain.
    return { std::sqrt (sumLeft / sumIn), std::sqrt (sumRight / sumIn) };
}

struct CutoffCase
{
    const char* name;
    double sampleRate;
    float cutoffHz;
    float resonance;
};

class FilterAtCutoff : public ::testing::TestWithParam<CutoffCase> {};
} // namespace

// The trapezoidal SVF keeps the analogue response at the cutoff: the low-pass gain there is q = 1 / (2 (1 - res)).
TEST_P (FilterAtCutoff, LowPassGainAtTheCutoffIsQ)
{
    const auto& c = GetParam();
    RampedStateVariableFilter filter;
    filter.setCutoff (c.cutoffHz);
    filter.setResonance (c.resonance);
    filter.setSampleRate (c.sampleRate);

    // For example, resonance 0 gives q 0.5 (-6.02 dB), 0.475 gives q 1 / 1.05 = 0.952 (-0.42 dB),
    // and 0.95 gives q 10 (+20 dB).
    const auto expectedDb = 20.0 * std::log10 (1.0 / (2.0 * (1.0 - static_cast<double> (c.resonance))));
    const auto [left, right] = sineGain (filter, c.sampleRate, static_cast<double> (c.cutoffHz));
    EXPECT_NEAR (20.0 * std::log10 (left), expectedDb, 0.05);
    EXPECT_NEAR (20.0 * std::log10 (right), expectedDb, 0.05);
}

// resonance = sqrt (v) * 0.95 for the parameter values 0, 0.25, 0.5 and 1
INSTANTIATE_TEST_SUITE_P (Processor, FilterAtCutoff,
    ::testing::Values (CutoffCase { "Res0At44k_200Hz", 44100.0, 200.0f, 0.0f },
                       CutoffCase { "ResQuarterAt44k_1k", 44100.0, 1000.0f, 0.475f },
                       CutoffCase { "ResHalfAt44k_5k", 44100.0, 5000.0f, 0.67175144f },
                       CutoffCase { "ResFullAt44k_12k", 44100.0, 12000.0f, 0.95f },
                       CutoffCase { "Res0At48k_20k", 48000.0, 20000.0f, 0.0f },
                       CutoffCase { "ResHalfAt48k_632Hz", 48000.0, 632.45553f, 0.67175144f },
                       CutoffCase { "ResFullAt48k_3k", 48000.0, 3000.0f, 0.95f }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (RampedStateVariableFilter, OtherModesAtTheCutoff)
{
    // at the cutoff with q = 1: high-pass 0 dB, band-pass q, unit-gain band-pass 1, notch 0, all-pass 1
    struct Row { int type; double gain; };
    // Resonance 0.5 makes q = 1 / (2 * 0.5) = 1, so the band-pass gain q is also 1, and every row
    // except the notch expects unit gain within 0.01 linear.
    for (const auto row : { Row { RampedStateVariableFilter::highPass, 1.0 }, Row { RampedStateVariableFilter::bandPass, 1.0 },
                            Row { RampedStateVariableFilter::unitGainBandPass, 1.0 },
                            Row { RampedStateVariableFilter::notch, 0.0 }, Row { RampedStateVariableFilter::allPass, 1.0 } })
    {
        SCOPED_TRACE (row.type);
        RampedStateVariableFilter filter;
        filter.setType (row.type);
        filter.setCutoff (2000.0f);
        filter.setResonance (0.5f);
        filter.setSampleRate (48000.0);
        EXPECT_NEAR (sineGain (filter, 48000.0, 2000.0).first, row.gain, 0.01);
    }
}

// Parameters set before the first setSampleRate must be treated as already reached, so no ramp
// runs and the coefficients are computed at once.
TEST (RampedStateVariableFilter, FirstPreparationStartsOnTargetAtEveryRate)
{
    for (const auto rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        RampedStateVariableFilter filter;
        filter.setCutoff (5000.0f);     // the processor sets its parameters before it is prepared
        filter.setResonance (0.5f);
        filter.setSampleRate (rate);

        EXPECT_FALSE (filter.isRamping());
        EXPECT_EQ (filter.getCutoff(), 5000.0f);
        // Resonance 0.5 gives q = 1 / (2 * (1 - 0.5)) = 1.
        EXPECT_FLOAT_EQ (filter.getQ(), 1.0f);
        // The integrator gain is the prewarped tan (pi * cutoff / rate): at 48000 Hz, tan (pi *
        // 5000 / 48000).
        EXPECT_FLOAT_EQ (filter.getG(), static_cast<float> (std::tan (3.141592653589793 * 5000.0 / rate)));
        // The ramp lasts ten milliseconds rounded down: 441 frames at 44100 Hz and 480 at 48000
        // Hz.
        EXPECT_EQ (filter.getRampLengthSamples(), static_cast<int> (std::floor (0.01 * rate)));
    }
}

TEST (RampedStateVariableFilter, RepeatedRateLeavesARunningRampAlone)
{
    RampedStateVariableFilter filter;
    filter.setSampleRate (48000.0);
    filter.setCutoff (8000.0f);
    // One frame on channel 0 leaves the ramp toward 8000 Hz under way, and the same rate again
    // must not cut it short.
    filter.processSample (0.0f, 0);
    filter.setSampleRate (48000.0);
    EXPECT_TRUE (filter.isRamping());

    // A new rate ends the ramp on its target and recomputes its length: floor (0.01 * 96000) = 960
    // frames.
    filter.setSampleRate (96000.0);
    EXPECT_FALSE (filter.isRamping());
    EXPECT_EQ (filter.getCutoff(), 8000.0f);
    EXPECT_EQ (filter.getRampLengthSamples(), 960);
}

// At 44100 Hz the ramp from 100 to 10000 Hz lasts 441 frames. The cutoff must stay below the
// target through frame 440 and equal it exactly after frame 441. Setting the same target again at
// frame 200 must not restart the ramp, or it would still be running at frame 441.
TEST (RampedStateVariableFilter, CutoffRampLandsExactlyAndIsNotRestartedBySameTarget)
{
    RampedStateVariableFilter filter;
    filter.setCutoff (100.0f);
    filter.setSampleRate (44100.0);
    filter.setCutoff (10000.0f);

    for (int frame = 1; frame <= 441; ++frame)
    {
        filter.processSample (0.0f, 0);
        filter.processSample (0.0f, 1);   // channel 1 never advances the ramps
        if (frame == 200)
            filter.setCutoff (10000.0f);
        if (frame < 441)
        {
            ASSERT_LT (filter.getCutoff(), 10000.0f) << "frame " << frame;
        }
    }

    EXPECT_EQ (filter.getCutoff(), 10000.0f);
    EXPECT_FALSE (filter.isRamping());
}

TEST (RampedStateVariableFilter, LimitsCutoffAndResonance)
{
    struct Row { double rate; float hz; float expected; };
    // The upper limits fit the lower of 0.46 times the rate and 22000 Hz: 0.46 * 44100 = 20286,
    // 0.46 * 40000 = 18400, and 0.46 * 48000 = 22080 capped to 22000. Half a hertz is raised to 1
    // Hz.
    for (const auto row : { Row { 44100.0, 0.5f, 1.0f }, Row { 44100.0, 30000.0f, 20286.0f }, Row { 44100.0, 20000.0f, 20000.0f },
                            Row { 40000.0, 30000.0f, 18400.0f }, Row { 48000.0, 30000.0f, 22000.0f },
                            Row { 192000.0, 30000.0f, 22000.0f }, Row { 8000.0, 30000.0f, 3680.0f } })
    {
        SCOPED_TRACE (row.rate);
        RampedStateVariableFilter filter;
        filter.setSampleRate (row.rate);
        filter.setCutoff (row.hz);
        EXPECT_EQ (filter.getCutoffTarget(), row.expected);
    }

    struct ResRow { float res; float r; };
    // Resonance 0 maps to r 1 and resonance 1 to r 0; values outside 0..1 land on those ends.
    for (const auto row : { ResRow { 1.0f, 0.0f }, ResRow { 0.0f, 1.0f }, ResRow { 1.5f, 0.0f }, ResRow { -1.0f, 1.0f } })
    {
        SCOPED_TRACE (row.res);
        RampedStateVariableFilter filter;
        filter.setResonance (row.res);
        filter.setSampleRate (48000.0);
        EXPECT_EQ (filter.getR(), row.r);
    }
}

// Close under the Nyquist frequency the integrator gain runs into the thousands and single precision no longer
// keeps the filter stable: it grows without bound within seconds. At the limit it must stay bounded at every
// rate a host may use, for every resonance the processor can ask for (0.95 at most), on bursts of noise.
TEST (RampedStateVariableFilter, StaysBoundedAtItsHighestCutoffAtEveryRate)
{
    // Rates from 8 kHz to 384 kHz, each with the lowest, a middle and the highest resonance the
    // processor uses.
    for (const auto rate : { 8000.0, 11025.0, 16000.0, 22050.0, 24000.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0,
                             192000.0, 384000.0 })
    {
        for (const auto resonance : { 0.0f, 0.67175144f, 0.95f })
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, resonance " + std::to_string (resonance));
            RampedStateVariableFilter filter;
            // A megahertz is clamped to the maximum cutoff, so the filter runs at its limit; the
            // next line checks that limit stays below Nyquist.
            filter.setCutoff (1.0e6f);
            filter.setResonance (resonance);
            filter.setSampleRate (rate);
            ASSERT_LT (filter.getMaxCutoff(), 0.5f * static_cast<float> (rate));

            juce::Random random (7);
            // Each block is a tenth of a second, so 40 blocks make four seconds.
            std::vector<float> left (static_cast<size_t> (rate / 10.0)), right (left.size());
            auto peak = 0.0f;

            for (int block = 0; block < 40; ++block)   // four seconds: a burst of noise, then a click, then silence
            {
                for (size_t i = 0; i < left.size(); ++i)
                {
                    // The first twentieth of each block is noise in [-1, 1), the sample at one
                    // tenth is a unit click, and the rest is zero. At 48000 Hz that is 240 noise
                    // samples, a click at 480 and zeros up to 4800.
                    left[i] = i < left.size() / 20 ? 2.0f * random.nextFloat() - 1.0f : (i == left.size() / 10 ? 1.0f : 0.0f);
                    // The right channel is the left negated, so both channels carry the same
                    // magnitude with opposite sign.
                    right[i] = -left[i];
                }

                filter.processStereo (left.data(), right.data(), static_cast<int> (left.size()));

                for (size_t i = 0; i < left.size(); ++i)
                    peak = std::max ({ peak, std::abs (left[i]), std::abs (right[i]) });
            }

            // A stable filter stays within a few times the input even at resonance 0.95; an
            // unstable one grows far past 8.
            EXPECT_LT (peak, 8.0f);
        }
    }
}

TEST (RampedStateVariableFilter, NonFiniteInputIsNotTrappedAndOtherChannelsAreRefused)
{
    RampedStateVariableFilter filter;
    filter.setCutoff (1000.0f);
    filter.setResonance (0.95f);
    filter.setSampleRate (48000.0);

    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        // A NaN or infinite input may give any finite output, but it must not leave the state
        // non-finite, which the next 100 ordinary frames check.
        EXPECT_TRUE (std::isfinite (filter.processSample (bad, 0)));
        for (int i = 0; i < 100; ++i)
            ASSERT_TRUE (std::isfinite (filter.processSample (0.5f, 0)));
    }

    // A NaN cutoff is ignored, so the target stays at 1000 Hz.
    filter.setCutoff (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (filter.getCutoffTarget(), 1000.0f);
    // Channels other than 0 and 1 are not filtered: the input comes back unchanged.
    EXPECT_EQ (filter.processSample (0.25f, 2), 0.25f);
    EXPECT_EQ (filter.processSample (0.25f, -1), 0.25f);
}

// The block path keeps the integrators in registers; it must give, in every mode, exactly the bits that frame
// after frame of processSample gives, while the cutoff, resonance and gain ramp and a NaN passes through.
class FilterBlocks : public ::testing::TestWithParam<int> {};

// Two filters get the same settings and inputs, one frame by frame through processSample and one
// block by block through processStereo; their outputs must match bit for bit.
TEST_P (FilterBlocks, GiveTheSameBitsAsSampleBySample)
{
    RampedStateVariableFilter bySample, byBlock;
    juce::Random random (3);
    std::vector<float> left (4800), right (4800), expectedLeft (4800), expectedRight (4800);

    for (auto* filter : { &bySample, &byBlock })
    {
        filter->setType (GetParam());
        filter->setSampleRate (48000.0);
    }

    for (int block = 0; block < 40; ++block)
    {
        // Blocks of 1 to 120 frames, with the cutoff between 20 and 15020 Hz and the gain between
        // 0 and 2 changed before each block, so ramps are often cut off mid-block.
        const auto n = 1 + random.nextInt (120);
        const auto cutoff = 20.0f + 15000.0f * random.nextFloat();
        const auto resonance = random.nextFloat();
        const auto gain = 2.0f * random.nextFloat();

        for (auto* filter : { &bySample, &byBlock })
        {
            filter->setCutoff (cutoff);
            filter->setResonance (resonance);
            filter->setGain (gain);
        }

        for (int i = 0; i < n; ++i)
        {
            left[static_cast<size_t> (i)] = random.nextFloat() - 0.5f;
            // Block 20 starts its right channel with a NaN, so both paths must recover from it the
            // same way.
            right[static_cast<size_t> (i)] = block == 20 && i == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                                   : random.nextFloat() - 0.5f;
            expectedLeft[static_cast<size_t> (i)] = bySample.processSample (left[static_cast<size_t> (i)], 0);
            expectedRight[static_cast<size_t> (i)] = bySample.processSample (right[static_cast<size_t> (i)], 1);
        }

        byBlock.processStereo (left.data(), right.data(), n);

        // memcmp compares raw bits, so outputs that compare equal as floats but differ in bits,
        // such as -0 and +0, still fail.
        ASSERT_EQ (std::memcmp (left.data(), expectedLeft.data(), sizeof (float) * static_cast<size_t> (n)), 0) << "block " << block;
        ASSERT_EQ (std::memcmp (right.data(), expectedRight.data(), sizeof (float) * static_cast<size_t> (n)), 0) << "block " << block;
    }
}

// Range is end-exclusive, so this runs 0 through 8.
INSTANTIATE_TEST_SUITE_P (EveryMode, FilterBlocks, ::testing::Range (0, 9));   // 8 is no mode: silence
