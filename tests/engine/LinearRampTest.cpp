/*
 * Unit tests for LinearRamp. reset takes a sample rate and a time in seconds and fixes the ramp
 * length in whole samples. setTarget starts a ramp from the present value, and getNextValue
 * advances one equal step per call. The tests expect the final step to land exactly on the target,
 * and a length of 0 to jump straight to every target.
 */
#include "engine/LinearRamp.h"

#include <cmath>

#include <gtest/gtest.h>

TEST (LinearRamp, MovesInEqualStepsAndLandsExactlyOnTarget)
{
    LinearRamp ramp;
    // The second reset after setTarget stops the ramp at 0.01, so the ramp below starts there,
    // with steps of 0.99 / 441.
    ramp.reset (44100.0, 0.01);
    ramp.setTarget (0.01f);
    ramp.reset (44100.0, 0.01);
    ASSERT_EQ (ramp.getLengthSamples(), 441);

    ramp.setTarget (1.0f);
    for (int n = 1; n < 441; ++n)
    {
        const auto value = ramp.getNextValue();
        ASSERT_NEAR (value, 0.01f + static_cast<float> (n) * (0.99f / 441.0f), 1.0e-5f) << "step " << n;
    }
    // The 441st step returns the target itself rather than an accumulated sum, and later calls
    // hold it.
    EXPECT_EQ (ramp.getNextValue(), 1.0f);
    EXPECT_FALSE (ramp.isSmoothing());
    EXPECT_EQ (ramp.getNextValue(), 1.0f);
}

TEST (LinearRamp, SettingThePresentTargetAgainDoesNotRestart)
{
    LinearRamp ramp;
    ramp.reset (44100.0, 0.01);
    ramp.setTarget (1.0f);
    for (int n = 0; n < 400; ++n)
        ramp.getNextValue();

    // After 400 of 441 steps, repeating the same target must not restart the ramp. 40 more steps
    // make 440, so the next value is the final 1.0.
    ramp.setTarget (1.0f);
    for (int n = 0; n < 40; ++n)
        ramp.getNextValue();
    EXPECT_EQ (ramp.getNextValue(), 1.0f);
}

TEST (LinearRamp, LengthFollowsTheSampleRate)
{
    struct Case { double sampleRate; int length; };
    // Lengths truncate: 99 Hz × 0.01 s is 0.99 samples, giving 0. Zero, negative and NaN rates
    // also give 0.
    for (const auto& c : { Case { 44100.0, 441 }, Case { 48000.0, 480 }, Case { 96000.0, 960 },
                           Case { 99.0, 0 }, Case { 0.0, 0 }, Case { -44100.0, 0 }, Case { NAN, 0 } })
    {
        SCOPED_TRACE (c.sampleRate);
        LinearRamp ramp;
        ramp.reset (c.sampleRate, 0.01);
        EXPECT_EQ (ramp.getLengthSamples(), c.length);
    }
}

TEST (LinearRamp, ZeroLengthJumpsToEveryTargetAtOnce)
{
    LinearRamp ramp;
    // 50 Hz × 0.01 s is half a sample, so the length is 0. The target is reached at once, and the
    // value must not become NaN.
    ramp.reset (50.0, 0.01);
    ramp.setTarget (0.7f);
    EXPECT_EQ (ramp.getCurrentValue(), 0.7f);
    EXPECT_EQ (ramp.getNextValue(), 0.7f);
    EXPECT_FALSE (std::isnan (ramp.getNextValue()));
}

TEST (LinearRamp, ResetStopsAtTheTarget)
{
    LinearRamp ramp;
    ramp.setTarget (0.5f);
    ramp.getNextValue();
    // A reset during a ramp lands on the target 0.5 instead of resuming the ramp.
    ramp.reset (48000.0, 0.01);
    EXPECT_FALSE (ramp.isSmoothing());
    EXPECT_EQ (ramp.getNextValue(), 0.5f);
}
