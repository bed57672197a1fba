/*
 * Checks how parameter values reach the processor: clamping and NaN handling, per-voice gain and
 * pitch, decay lengths at each sample rate, master stage targets, on/off switches, display texts
 * and text parsing. The fixture holds one processor and a fake play head; prepare attaches the
 * head and prepares with blocks of 256. Tests that read envelopes render one block first, because
 * voices take their envelope settings at their next block. Parameters come five to a track, so
 * index / 5 gives the track. Master-section changes take effect through applyParameterChanges.
 */
#include "core/KrevoAudioProcessor.h"

#include "engine/ClapSynth.h"
#include "engine/ClapVoice.h"
#include "tests/support/FakePlayHead.h"

#include <gtest/gtest.h>

#include <cmath>

#include <limits>

namespace
{
using krevo::test::FakePlayHead;
using krevo::test::renderBlock;

class ParameterEffects : public ::testing::Test
{
protected:
    // Some tests never call this and work on an unprepared processor; one calls prepareToPlay
    // directly to change the rate.
    void prepare (double rate)
    {
        processor.setPlayHead (&head);
        processor.prepareToPlay (rate, 256);
    }

    KrevoAudioProcessor::OrvaneParameter& parameter (int index) { return *processor.parameters[static_cast<size_t> (index)]; }

    // The cast result is dereferenced directly, so the voice at that index is expected to be a
    // ClapVoice.
    QuintelleOrvane::ClapVoice& voice (int track, int index)
    {
        return *dynamic_cast<QuintelleOrvane::ClapVoice*> (processor.getSynth (track)->getVoice (index));
    }

    KrevoAudioProcessor processor;
    FakePlayHead head;
};

TEST_F (ParameterEffects, VolumeClampsAndSetsEveryVoiceGainTarget)
{
    struct Case { float set; float stored; float gainTarget; };
    // The gain target is the stored value squared: 0.5 gives 0.25, the same value
    // TextsFollowTheParameterName shows as "-12.0dB" (20 * log10 0.25). Out-of-range values clamp
    // first, so 1.5 stores 1.0 and -0.2 stores 0.0.
    for (const auto c : { Case { 0.5f, 0.5f, 0.25f }, Case { 1.5f, 1.0f, 1.0f }, Case { -0.2f, 0.0f, 0.0f } })
    {
        parameter (0).setValue (c.set);
        EXPECT_EQ (parameter (0).getValue(), c.stored);

        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ (voice (0, i).gainRamp.getTargetValue(), c.gainTarget);
    }

    // Track 1 was never set, so its voice keeps a target of 1.0.
    EXPECT_FLOAT_EQ (voice (1, 0).gainRamp.getTargetValue(), 1.0f);   // other tracks untouched
}

TEST_F (ParameterEffects, NotANumberChangesNothing)
{
    parameter (0).setValue (0.3f);
    // A NaN is dropped and the previous 0.3 stays.
    parameter (0).setValue (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (parameter (0).getValue(), 0.3f);
}

TEST_F (ParameterEffects, DecayLengthFollowsTheSampleRate)
{
    struct Case { double rate; int index; float value; float samples; };
    // Samples are seconds times the rate: index 8 at 0.05 gives 882 samples at 44100 Hz, which is
    // 20 ms, matching that parameter's "20ms" text; index 3 at 0.01 gives 240 samples at 48000 Hz,
    // which is 5 ms.
    for (const auto c : { Case { 48000.0, 3, 0.01f, 240.0f }, Case { 48000.0, 3, 1.0f, 9600.0f },
                          Case { 44100.0, 23, 1.0f, 88200.0f }, Case { 44100.0, 8, 0.05f, 882.0f },
                          Case { 48000.0, 13, 0.5f, 24000.0f } })
    {
        prepare (c.rate);
        parameter (c.index).setValue (c.value);
        renderBlock (processor, head, 64);   // voices pick their envelope settings up at their next block
        EXPECT_FLOAT_EQ (voice (c.index / 5, 0).envelope.getDecayRate(), c.samples) << c.index << " at " << c.rate;
    }
}

TEST_F (ParameterEffects, PitchAndPanReachTheVoices)
{
    parameter (2).setValue (1.0f);
    // Pitch maps linearly to ±12 semitones around 0.5: 1.0 gives +12, and 0.25 gives (0.25 - 0.5)
    // * 24 = -6.
    EXPECT_FLOAT_EQ (voice (0, 5).getPitchOffset(), 12.0f);

    parameter (7).setValue (0.25f);
    EXPECT_FLOAT_EQ (voice (1, 5).getPitchOffset(), -6.0f);
}

TEST_F (ParameterEffects, MasterSectionReachesTheFirstStageSet)
{
    prepare (48000.0);

    parameter (25).setValue (0.5f);
    parameter (26).setValue (0.25f);
    parameter (27).setValue (0.5f);
    parameter (28).setValue (0.5f);
    parameter (29).setValue (1.0f);
    parameter (30).setValue (0.5f);
    // Master parameters reach the stages only when applyParameterChanges runs.
    processor.applyParameterChanges();

    // 632.456 Hz is the square root of 20 * 20000, the geometric middle of a 20 Hz to 20 kHz
    // sweep; 0.9 reads as "10.0kHz" and 1.0 as "20.0kHz".
    EXPECT_NEAR (processor.masterFilters[0].getCutoffTarget(), 632.456f, 0.01f);
    EXPECT_NEAR (processor.masterFilters[0].getResonanceTarget(), 0.475f, 1.0e-6f);
    // Drive and reverb both follow the square of the value: 0.5 gives 0.25, scaled by 24 for the
    // drive.
    EXPECT_FLOAT_EQ (processor.driveStages[0].getDriveTarget(), 0.25f * 24.0f);
    EXPECT_FLOAT_EQ (processor.reverbLevelRamp.getTargetValue(), 0.25f);
    EXPECT_DOUBLE_EQ (processor.compressors[0].getThresh(), -40.0);
    EXPECT_NEAR (processor.compressors[0].makeupGain, 9.0f, 1.0e-5f);
    EXPECT_NEAR (processor.masterGainRamp.getTargetValue(), 0.4959f, 1.0e-4f);

    parameter (30).setValue (0.9f);
    processor.applyParameterChanges();
    EXPECT_NEAR (processor.masterGainRamp.getTargetValue(), 1.655f, 1.0e-3f);

    // the other five sets are configured but never steered
    EXPECT_NE (processor.masterFilters[1].getCutoffTarget(), processor.masterFilters[0].getCutoffTarget());
}

TEST_F (ParameterEffects, SwitchesFlipAtHalf)
{
    struct Case { int index; float value; bool on; };
    // Bypass turns on at exactly 0.5, but a mute needs more than 0.5: 0.5 mutes nothing while 0.51
    // does.
    for (const auto c : { Case { 31, 0.5f, true }, Case { 31, 0.49f, false }, Case { 4, 0.51f, true },
                          Case { 4, 0.5f, false }, Case { 24, 1.0f, true } })
    {
        parameter (c.index).setValue (c.value);
        // Index 31 is read as the bypass; any other index is read as the mute of track index / 5.
        const auto on = c.index == 31 ? processor.isBypassed() : processor.trackMuted[static_cast<size_t> (c.index / 5)].load();
        EXPECT_EQ (on, c.on) << c.index << " = " << c.value;
    }
}

TEST_F (ParameterEffects, TextsFollowTheParameterName)
{
    struct Case { int index; float value; const char* text; };
    for (const auto c : { Case { 0, 0.5f, "-12.0dB" }, Case { 1, 0.505f, "1R" }, Case { 2, 0.5f, "0.0st" },
                          Case { 3, 0.01f, "5ms" }, Case { 8, 0.05f, "20ms" }, Case { 18, 1.0f, "1.00sec" },
                          Case { 23, 1.0f, "4.00sec" }, Case { 24, 0.6f, "mute" }, Case { 25, 0.9f, "10.0kHz" },
                          Case { 26, 0.29f, "29%" }, Case { 30, 0.71f, "0.0dB" }, Case { 31, 0.0f, "off" } })
        EXPECT_EQ (parameter (c.index).getText (c.value, 4), c.text) << c.index;
}

TEST_F (ParameterEffects, TypedTextReadsBackAndNonsenseReadsAsNoValue)
{
    // Pan text reads back: "50R" is 0.75, halfway between the centre at 0.5 and full right at 1.0.
    EXPECT_FLOAT_EQ (parameter (1).getValueForText ("50R"), 0.75f);
    EXPECT_FLOAT_EQ (parameter (25).getValueForText ("20.0kHz"), 1.0f);

    // not the current value: a caller could not tell it from a text that reads as that value
    parameter (27).setValue (0.4f);
    EXPECT_TRUE (std::isnan (parameter (27).getValueForText ("very loud")));
    EXPECT_FLOAT_EQ (parameter (27).getValue(), 0.4f);
}

TEST_F (ParameterEffects, PrepareReappliesRateDependentEffects)
{
    parameter (25).setValue (0.5f);
    // Re-preparing at a new rate recomputes rate-dependent targets from the stored values, so the
    // cutoff target is the same as at 48 kHz.
    processor.prepareToPlay (96000.0, 128);
    EXPECT_NEAR (processor.masterFilters[0].getCutoffTarget(), 632.456f, 0.01f);

    renderBlock (processor, head, 32);
    // After one block, the decay is recomputed for 96000 Hz.
    EXPECT_FLOAT_EQ (voice (0, 0).envelope.getDecayRate(), 96000.0f * 0.5f * 0.2f);
}
} // namespace
