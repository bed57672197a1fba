/*
 * Unit tests for ExpEnvelope, an attack-decay-sustain-release envelope advanced one sample per
 * process call. They check that a fresh envelope's coefficients match those recomputed from rate
 * 1, and that zero-length attack and release jump at once. They also check exact sample counts for
 * a straight attack and for decays, retriggering while sounding, and the clamping of small or
 * negative ratios. A ratio change is expected to reach a coefficient only when its rate is set
 * again.
 */
#include "engine/ExpEnvelope.h"

#include <gtest/gtest.h>

namespace
{
// Calls process up to limit times. It returns the 1-based count of the call after which the
// envelope is in the wanted state, or -1 if it never gets there.
int stepsUntilState (ExpEnvelope& envelope, ExpEnvelope::State wanted, int limit)
{
    for (int n = 1; n <= limit; ++n)
    {
        envelope.process();
        if (envelope.getState() == wanted)
            return n;
    }
    return -1;
}
} // namespace

TEST (ExpEnvelope, ConstructionValuesFollowTheCoefficientRule)
{
    const ExpEnvelope fresh;
    ExpEnvelope recomputed;
    recomputed.setAttackRate (1.0f);
    recomputed.setDecayRate (1.0f);
    recomputed.setReleaseRate (1.0f);

    EXPECT_EQ (fresh.getState(), ExpEnvelope::State::idle);
    EXPECT_EQ (fresh.getOutput(), 0.0f);
    EXPECT_FLOAT_EQ (fresh.getAttackCoef(), recomputed.getAttackCoef());
    EXPECT_FLOAT_EQ (fresh.getDecayCoef(), recomputed.getDecayCoef());
    EXPECT_FLOAT_EQ (fresh.getReleaseCoef(), recomputed.getReleaseCoef());
    EXPECT_FLOAT_EQ (fresh.getAttackBase(), recomputed.getAttackBase());
    EXPECT_FLOAT_EQ (fresh.getDecayBase(), recomputed.getDecayBase());
    EXPECT_FLOAT_EQ (fresh.getReleaseBase(), recomputed.getReleaseBase());
    // With every rate at 1, these bases pin the values that the default ratios produce: 0.9998 for
    // decay and -0.00009999 for release.
    EXPECT_NEAR (fresh.getDecayBase(), 0.9998f, 1.0e-6f);
    EXPECT_NEAR (fresh.getReleaseBase(), -0.00009999f, 1.0e-9f);
}

TEST (ExpEnvelope, ZeroLengthAttackJumpsToFullLevelThenDecays)
{
    ExpEnvelope envelope;
    envelope.setAttackRate (0.0f);
    envelope.setDecayRate (100.0f);
    envelope.setSustainLevel (0.0f);
    envelope.trigger();

    // With attack rate 0, the first process call already returns exactly 1.0 and the state has
    // moved on to decay.
    EXPECT_EQ (envelope.process(), 1.0f);
    EXPECT_EQ (envelope.getState(), ExpEnvelope::State::decay);
    EXPECT_LT (envelope.process(), 1.0f);
}

TEST (ExpEnvelope, ZeroLengthReleaseDropsToSilenceAtOnce)
{
    ExpEnvelope envelope;
    envelope.setAttackRate (0.0f);
    envelope.setReleaseRate (0.0f);
    envelope.setSustainLevel (0.5f);
    envelope.trigger();
    envelope.process();
    envelope.release();

    EXPECT_EQ (envelope.process(), 0.0f);
    EXPECT_EQ (envelope.getState(), ExpEnvelope::State::idle);
}

TEST (ExpEnvelope, StraightAttackReachesFullLevelOnThe27thSample)
{
    ExpEnvelope envelope;
    envelope.setTargetRatioA (220.5f);
    envelope.setAttackRate (26.46f);
    // Ratio 220.5 makes the attack nearly straight. With rate 26.46 the coefficient is 0.999829
    // and the base 0.037875, and the 27th call is the first to reach decay.
    EXPECT_NEAR (envelope.getAttackCoef(), 0.999829f, 1.0e-6f);
    EXPECT_NEAR (envelope.getAttackBase(), 0.037875f, 1.0e-5f);

    envelope.trigger();
    EXPECT_EQ (stepsUntilState (envelope, ExpEnvelope::State::decay, 100), 27);
    // The output at the switch to decay must be exactly 1.0.
    EXPECT_EQ (envelope.getOutput(), 1.0f);
}

TEST (ExpEnvelope, DecayToZeroSustainEndsAfterItsRate)
{
    for (const float rate : { 10.0f, 441.0f, 4410.0f, 44100.0f })
    {
        SCOPED_TRACE (rate);
        ExpEnvelope envelope;
        envelope.setTargetRatioDR (0.05f);
        envelope.setAttackRate (0.0f);
        envelope.setDecayRate (rate);
        envelope.setSustainLevel (0.0f);
        envelope.trigger();
        envelope.process();

        // The limit of rate + 10 calls makes a decay that never ends return -1, which then fails
        // the lower bound below.
        const auto steps = stepsUntilState (envelope, ExpEnvelope::State::sustain, static_cast<int> (rate) + 10);
        // single precision can push the crossing a sample or two late on long decays (0.01 % of the rate)
        const auto slack = 1 + static_cast<int> (rate / 10000.0f);
        EXPECT_GE (steps, static_cast<int> (rate));
        EXPECT_LE (steps, static_cast<int> (rate) + slack);
        EXPECT_EQ (envelope.getOutput(), 0.0f);
    }
}

TEST (ExpEnvelope, ReleaseLeavesAnIdleEnvelopeIdle)
{
    ExpEnvelope envelope;
    // A release on an idle envelope must not start a release stage, and the output stays 0.
    envelope.release();
    EXPECT_EQ (envelope.getState(), ExpEnvelope::State::idle);
    EXPECT_EQ (envelope.process(), 0.0f);
}

TEST (ExpEnvelope, TriggerRestartsFromSilenceWhileSounding)
{
    ExpEnvelope envelope;
    envelope.setTargetRatioA (220.5f);
    envelope.setAttackRate (10.0f);
    envelope.trigger();
    for (int i = 0; i < 5; ++i)
        envelope.process();
    ASSERT_GT (envelope.getOutput(), 0.0f);

    // A retrigger during the attack restarts from 0, not from the level already reached.
    envelope.trigger();
    EXPECT_EQ (envelope.getOutput(), 0.0f);
    EXPECT_EQ (envelope.getState(), ExpEnvelope::State::attack);
}

TEST (ExpEnvelope, RatiosAtOrBelowZeroAreRaisedToTheMinimum)
{
    // All three values read back as minimumRatio, including the tiny positive 1e-12.
    for (const float ratio : { 0.0f, -1.0f, 1.0e-12f })
    {
        SCOPED_TRACE (ratio);
        ExpEnvelope envelope;
        envelope.setTargetRatioA (ratio);
        envelope.setTargetRatioDR (ratio);
        EXPECT_EQ (envelope.getTargetRatioA(), ExpEnvelope::minimumRatio);
        EXPECT_EQ (envelope.getTargetRatioDR(), ExpEnvelope::minimumRatio);
    }
}

TEST (ExpEnvelope, RatioSetAfterRateKeepsTheOldCoefficientUntilTheRateIsSetAgain)
{
    ExpEnvelope envelope;
    envelope.setDecayRate (100.0f);
    const auto oldCoef = envelope.getDecayCoef();

    // setTargetRatioDR only stores the ratio. The decay coefficient changes on the next
    // setDecayRate, to coefficient(100, 0.05).
    envelope.setTargetRatioDR (0.05f);
    EXPECT_EQ (envelope.getDecayCoef(), oldCoef);

    envelope.setDecayRate (100.0f);
    EXPECT_EQ (envelope.getDecayCoef(), ExpEnvelope::coefficient (100.0f, 0.05f));
    EXPECT_NE (envelope.getDecayCoef(), oldCoef);
}
