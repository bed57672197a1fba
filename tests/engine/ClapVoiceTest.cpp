/*
 * Tests ClapVoice inside a one-voice ClapSynth. The VoiceInSynth fixture pins the voice's random
 * draws to its member draw, adds one second of constant samples at root 60 and renders through the
 * synth. Tests check fastSin behind constant-power panning, note gain from velocity curves plus
 * humanising, and the playback ratio from pitch offset, detune and rates. Others cover ramped
 * volume and pan, and the rules that free a voice: note-off, one-shot decay, end of sample and
 * empty sound. The rest cover rate-dependent ramps and attack, non-finite settings and
 * allocation-free rendering.
 */
#include "engine/ClapVoice.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "engine/ClapSynth.h"
#include "tests/engine/SyntheticSound.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/AudioChecks.h"

using QuintelleOrvane::ClapSynth;
using QuintelleOrvane::ClapVoice;

namespace
{
/** One voice in a synth with one constant-level sound at root 60, 44.1 kHz; the random draws are pinned. */
class VoiceInSynth : public ::testing::Test
{
protected:
    void SetUp() override
    {
        voice = new ClapVoice();
        // The lambda reads draw each time the voice asks, so a test sets draw before its note-on.
        voice->setRandomSource ([this] { return draw; });
        synth.addVoice (voice);
        synth.addSound (krevo::test::makeSound (krevo::test::constantSamples (44100)));
        synth.setCurrentPlaybackSampleRate (44100.0);
    }

    juce::AudioBuffer<float>& render (int numSamples, int channels = 2)
    {
        buffer.setSize (channels, numSamples);
        buffer.clear();
        synth.renderNextBlock (buffer, noMidi, 0, numSamples);
        return buffer;
    }

    /** Renders in blocks of 32 until the voice is free; returns the samples it took, or -1. */
    int samplesUntilFree (int limit)
    {
        // Returns the end of the 32-sample block in which the voice went free. For example,
        // freeing during the third block gives 96, so results are multiples of 32.
        for (int rendered = 0; rendered < limit; rendered += 32)
        {
            render (32);
            if (! voice->isVoiceActive())
                return rendered + 32;
        }
        return -1;
    }

    ClapSynth synth;
    ClapVoice* voice = nullptr;
    float draw = 0.0f;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer noMidi;
};
} // namespace

TEST (ClapVoiceFastSin, GivesTheConstantPowerPanGains)
{
    struct Case { const char* name; float pan; float left; float right; };
    for (const auto& c : { Case { "HardLeft", 0.0f, 0.996606f, 0.0f }, Case { "Centre", 1.0f, 0.713624f, 0.713624f },
                           Case { "HardRight", 2.0f, 0.0f, 0.996606f } })
    {
        SCOPED_TRACE (c.name);
        // Pan runs 0..2 and scales by pi/4 to an angle of 0..pi/2. The left gain is fastSin(angle
        // + pi/2) and the right gain is fastSin(angle). At the centre both come to 0.713624, and
        // hard left gives 0.996606 rather than 1; these are the approximation's pinned values.
        const auto angle = static_cast<float> (static_cast<double> (c.pan) * 0.78539816339745);
        EXPECT_NEAR (ClapVoice::fastSin (angle + 1.5707964f), c.left, 1.0e-5f);
        EXPECT_NEAR (ClapVoice::fastSin (angle), c.right, 1.0e-5f);
    }
}

TEST (ClapVoiceFastSin, WrapsAndMirrorsWholeTurns)
{
    for (const float x : { -7.0f, -1.0f, 2.0f, 4.0f, 5.5f, 13.0f })
    {
        SCOPED_TRACE (x);
        // Inputs outside one half-turn and negative inputs must stay within 0.012 of std::sin.
        EXPECT_NEAR (ClapVoice::fastSin (x), std::sin (x), 0.012f);
    }
}

struct GainCase
{
    const char* name;
    bool velocityEnabled;
    int curve;
    float velocity;
    float draw;
    float gain;
};

class ClapVoiceNoteGain : public VoiceInSynth, public ::testing::WithParamInterface<GainCase>
{
};

TEST_P (ClapVoiceNoteGain, FollowsTheVelocityCurvePlusHumanising)
{
    const auto& c = GetParam();
    draw = c.draw;
    voice->setVelocityEnabled (c.velocityEnabled);
    voice->setVelocityCurve (c.curve);
    synth.noteOn (1, 60, c.velocity);
    EXPECT_NEAR (voice->getNoteGain(), c.gain, 1.0e-6f);
}

// Velocity off gives 0.8 whatever the velocity. The rows fit 0.8 × v for linear, 0.8 × v³ for hard
// (0.8 × 0.125 = 0.1) and 0.8 × √v for soft (0.8 × 0.5 = 0.4). Humanising adds draw × 0.019, and
// curve 7 acts as linear.
INSTANTIATE_TEST_SUITE_P (
    Curves, ClapVoiceNoteGain,
    ::testing::Values (GainCase { "VelocityOff", false, 1, 0.1f, 0.0f, 0.8f },
                       GainCase { "VelocityOffMostHuman", false, 0, 0.5f, 0.999f, 0.8f + 0.999f * 0.019f },
                       GainCase { "Linear", true, 0, 0.5f, 0.0f, 0.4f },
                       GainCase { "Hard", true, 1, 0.5f, 0.0f, 0.1f },
                       GainCase { "Soft", true, 2, 0.25f, 0.0f, 0.4f },
                       GainCase { "UnknownCurveIsLinear", true, 7, 0.5f, 0.5f, 0.4f + 0.5f * 0.019f },
                       GainCase { "HardWithHumanising", true, 1, 0.5f, 0.5f, 0.1f + 0.5f * 0.019f }),
    [] (const auto& info) { return std::string (info.param.name); });

struct RatioCase
{
    const char* name;
    int note;
    float pitch;       // setPitch argument: 0.5 is no offset
    double voiceRate;
    float draw;        // 0.5 is no detune
    double ratio;
};

class ClapVoicePlaybackRatio : public VoiceInSynth, public ::testing::WithParamInterface<RatioCase>
{
};

TEST_P (ClapVoicePlaybackRatio, CombinesNotePitchDetuneAndRates)
{
    const auto& c = GetParam();
    draw = c.draw;
    voice->setPitch (c.pitch);
    synth.setCurrentPlaybackSampleRate (c.voiceRate);
    auto* sound = dynamic_cast<QuintelleOrvane::ClapSound*> (synth.getSound (0).get());
    ASSERT_NE (sound, nullptr);
    // Setting the root to the played note removes the note distance, leaving offset, detune and
    // rates.
    sound->rootNote = c.note;
    // Worked rows: pitch 1 gives +12 semitones (ratio 2) and pitch 0 gives -12 (0.5). Source 44100
    // over voice 48000 gives 0.91875. Draw 0 detunes by -2 cents. Note 0 at -12 clamps to note 1,
    // a semitone above its root. Note 127 at +12 clamps to 127, ratio 1.
    synth.noteOn (1, c.note, 1.0f);

    EXPECT_NEAR (voice->getPlaybackRatio(), c.ratio, 1.0e-7);   // the pitch is formed in single precision
}

// Root note equals the played note, so only offset, detune and rates move the ratio; the clamp rows
// play at the clamped pitch against their own root.
INSTANTIATE_TEST_SUITE_P (
    Pitch, ClapVoicePlaybackRatio,
    ::testing::Values (
        RatioCase { "RootAt44k", 60, 0.5f, 44100.0, 0.5f, 1.0 },
        RatioCase { "RootAt48k", 60, 0.5f, 48000.0, 0.5f, 44100.0 / 48000.0 },
        RatioCase { "DetuneDown", 60, 0.5f, 44100.0, 0.0f, std::pow (2.0, -0.02 / 12.0) },
        RatioCase { "OctaveUp", 60, 1.0f, 44100.0, 0.5f, 2.0 },
        RatioCase { "OctaveDown", 60, 0.0f, 44100.0, 0.5f, 0.5 },
        RatioCase { "Note0ClampsTo1", 0, 0.0f, 44100.0, 0.5f, std::pow (2.0, 1.0 / 12.0) },
        RatioCase { "Note127ClampsTo127", 127, 1.0f, 44100.0, 0.5f, 1.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (VoiceInSynth, DetuneStaysWithinTwoCentsEitherWay)
{
    for (const float d : { 0.0f, 0.25f, 0.75f, 0.9999f })
    {
        SCOPED_TRACE (d);
        draw = d;
        synth.noteOn (1, 60, 1.0f);
        const auto cents = 1200.0 * std::log2 (voice->getPlaybackRatio());
        // The draw maps linearly onto -2..+2 cents: 0 gives -2, 0.25 gives -1 and 0.75 gives +1.
        EXPECT_NEAR (cents, (d * 2.0 - 1.0) * 2.0, 1.0e-3);
    }
}

TEST_F (VoiceInSynth, PanAndVolumeScaleTheFirstSample)
{
    struct Case { const char* name; float pan; float volume; float left; float right; };
    for (const auto& c : { Case { "HardLeft", 0.0f, 1.0f, 0.996606f, 0.0f }, Case { "Centre", 0.5f, 1.0f, 0.713624f, 0.713624f },
                           Case { "HardRightQuiet", 1.0f, 0.25f, 0.0f, 0.25f * 0.996606f } })
    {
        SCOPED_TRACE (c.name);
        // setPan runs 0..1; 0.5 gives the centre gains 0.713624 that fastSin gives at its pan 1.
        voice->setPan (c.pan);
        voice->gainRamp.setTarget (c.volume);
        voice->setCurrentPlaybackSampleRate (44100.0);   // ramps at rest on their targets
        synth.noteOn (1, 60, 1.0f);

        // attack of 0 samples: the first sample is at full level, note gain 0.8 with no humanising
        const auto& out = render (4);
        EXPECT_NEAR (out.getSample (0, 0), c.left * 0.8f, 1.0e-5f);
        EXPECT_NEAR (out.getSample (1, 0), c.right * 0.8f, 1.0e-5f);
        synth.allNotesOff (0, false);
        // Releases and renders so the voice is free before the next case.
        render (32);
    }
}

TEST_F (VoiceInSynth, VolumeAndPanMovedWhileIdleHoldFromTheNextNotesFirstSample)
{
    struct Case
    {
        const char* name;
        float pan;
        float volume;
        float left;
        float right;
    };
    for (const auto& c :
         { Case { "Volume", 0.5f, 0.2f, 0.2f * 0.713624f, 0.2f * 0.713624f },
           Case { "Pan", 0.0f, 1.0f, 0.996606f, 0.0f }, Case { "Both", 1.0f, 0.5f, 0.0f, 0.5f * 0.996606f } })
    {
        SCOPED_TRACE (c.name);
        voice->setPan (0.5f);
        voice->gainRamp.setTarget (1.0f);
        voice->setCurrentPlaybackSampleRate (44100.0);
        synth.noteOn (1, 60, 1.0f);
        render (64);
        synth.allNotesOff (0, false); // a 2 ms fade, then the voice is free
        render (256);
        ASSERT_FALSE (voice->isVoiceActive());

        // moved between two hits, with idle blocks before the next one
        voice->setPan (c.pan);
        voice->gainRamp.setTarget (c.volume);
        // Two idle blocks pass after the moves; the next note's first sample must already use the
        // new values, with no ramp from the old ones.
        render (32);
        render (32);
        synth.noteOn (1, 60, 1.0f);

        const auto& out = render (4);
        EXPECT_NEAR (out.getSample (0, 0), c.left * 0.8f, 1.0e-5f);
        EXPECT_NEAR (out.getSample (1, 0), c.right * 0.8f, 1.0e-5f);
        synth.allNotesOff (0, false);
        render (256);
    }
}

TEST_F (VoiceInSynth, StolenSoundingVoiceKeepsRampingItsVolume)
{
    voice->setDecay (1.0e6f);
    voice->setOneShot (true);
    synth.noteOn (1, 60, 1.0f);
    render (8);
    voice->gainRamp.setTarget (0.0f);
    // The volume target drops to 0 just before the steal.
    synth.noteOn (1, 60, 1.0f); // the only voice, still sounding, is taken again: no jump, no click

    // Above 0.5 means the gain ramp carries on from its current level rather than jumping to the
    // new target.
    EXPECT_GT (render (4).getSample (0, 0), 0.5f);
}

TEST_F (VoiceInSynth, VolumeMovesAreRampedOver10ms)
{
    voice->setDecay (1.0e6f);
    synth.noteOn (1, 60, 1.0f);
    render (1);
    voice->gainRamp.setTarget (0.0f);
    // 441 samples is 10 ms at 44.1 kHz. The level starts near 0.57 (0.8 × 0.713624), is above 0.25
    // halfway at sample 220 and reaches exactly 0 at 440.
    const auto& out = render (441);

    EXPECT_GT (out.getSample (0, 0), 0.5f);
    EXPECT_GT (out.getSample (0, 220), 0.25f);
    EXPECT_EQ (out.getSample (0, 440), 0.0f);
}

TEST_F (VoiceInSynth, OnlyChannelZeroOfOtherLayoutsReceivesTheVoice)
{
    for (const int channels : { 1, 3 })
    {
        SCOPED_TRACE (channels);
        synth.noteOn (1, 60, 1.0f);
        const auto& out = render (8, channels);
        // Channel 0 carries the centre-pan left gain times the note gain 0.8 for both the 1- and
        // 3-channel layouts.
        EXPECT_NEAR (out.getSample (0, 0), 0.713624f * 0.8f, 1.0e-5f);
        for (int c = 1; c < channels; ++c)
            EXPECT_EQ (out.getMagnitude (c, 0, 8), 0.0f);
        synth.allNotesOff (0, false);
        render (32);
    }
}

TEST_F (VoiceInSynth, NoteOffFreesTheVoiceAtTheEndOfTheBlock)
{
    synth.noteOn (1, 60, 1.0f);
    render (16);
    synth.noteOff (1, 60, 0.0f, true);
    // Right after the note-off the voice is still active; it frees itself during the next render.
    ASSERT_TRUE (voice->isVoiceActive());
    render (16);
    EXPECT_FALSE (voice->isVoiceActive());
}

TEST_F (VoiceInSynth, OneShotIgnoresNoteOffAndFreesAfterTheDecay)
{
    voice->setOneShot (true);
    voice->setDecay (1000.0f);
    synth.noteOn (1, 60, 1.0f);
    render (16);
    synth.noteOff (1, 60, 0.0f, true);
    // The note-off is ignored: the one-shot still sounds in the following block.
    EXPECT_GT (render (16).getMagnitude (0, 0, 16), 0.1f);

    const auto taken = samplesUntilFree (44100);
    // A decay of 1000 frees the voice after 900 to 1100 samples, counted in 32-sample blocks.
    EXPECT_GT (taken, 900);
    EXPECT_LT (taken, 1100);
}

TEST_F (VoiceInSynth, FreesItselfWithoutNoteOffOnceDecayed)
{
    voice->setDecay (100.0f);
    synth.noteOn (1, 60, 1.0f);
    const auto taken = samplesUntilFree (44100);
    EXPECT_GT (taken, 0);
    // A decay of 100 frees it within five 32-sample blocks.
    EXPECT_LE (taken, 160);
}

TEST_F (VoiceInSynth, FreesItselfInTheBlockItsSampleEnds)
{
    synth.clearSounds();
    synth.addSound (krevo::test::makeSound (krevo::test::constantSamples (50)));
    voice->setDecay (1.0e7f);
    synth.noteOn (1, 60, 1.0f);

    const auto& out = render (256);
    EXPECT_FALSE (voice->isVoiceActive());
    EXPECT_GT (out.getMagnitude (0, 0, 40), 0.5f);
    // The 50-sample sound plays through sample 40 and is silent from sample 60; the voice frees
    // itself in this same block.
    EXPECT_EQ (out.getMagnitude (0, 60, 196), 0.0f);
}

TEST_F (VoiceInSynth, EmptySoundStopsAtTheFirstAudibleSample)
{
    synth.clearSounds();
    // No samples at rate 0, which the ClapSound test shows keeps a length of 0.
    synth.addSound (krevo::test::makeSound ({}, 60, 0.0));
    synth.noteOn (1, 60, 1.0f);

    EXPECT_EQ (render (64).getMagnitude (0, 64), 0.0f);
    EXPECT_FALSE (voice->isVoiceActive());
}

TEST_F (VoiceInSynth, RestartedStolenVoiceStillFreesItself)
{
    voice->setOneShot (true);
    synth.noteOn (1, 60, 1.0f);
    render (8);
    synth.noteOn (1, 60, 1.0f);   // the only voice is stopped and taken again
    EXPECT_GT (render (8).getMagnitude (0, 0, 8), 0.1f);
    // The restarted voice still reaches its free state later.
    EXPECT_GT (samplesUntilFree (44100), 0);
}

TEST_F (VoiceInSynth, PitchChangeReachesASoundingNoteAtTheEndOfTheNextBlock)
{
    draw = 0.5f;
    voice->setDecay (1.0e6f);
    synth.noteOn (1, 60, 1.0f);
    voice->setPitch (1.0f);
    // Right after setPitch the ratio still reads 1.0; the new value shows only after a block
    // renders, with draw 0.5 adding no detune.
    EXPECT_DOUBLE_EQ (voice->getPlaybackRatio(), 1.0);
    render (32);
    EXPECT_DOUBLE_EQ (voice->getPlaybackRatio(), 2.0);
}

TEST_F (VoiceInSynth, IdleVoiceRendersNothingAndStaysFinite)
{
    voice->setPitch (0.9f);
    const auto& out = render (64);
    EXPECT_EQ (out.getMagnitude (0, 64), 0.0f);
    // A pitch set while idle must leave a finite ratio.
    EXPECT_TRUE (std::isfinite (voice->getPlaybackRatio()));
    EXPECT_FALSE (voice->isVoiceActive());
}

TEST_F (VoiceInSynth, NonFiniteSettingsKeepTheOutputFinite)
{
    voice->setPitch (std::nanf (""));
    voice->setPan (std::numeric_limits<float>::infinity());
    voice->setDecay (std::nanf (""));
    voice->gainRamp.setTarget (std::nanf (""));
    synth.noteOn (1, 60, std::nanf (""));
    // NaN pitch, infinite pan, NaN decay, NaN gain target and NaN velocity together must still
    // give 256 finite samples.
    EXPECT_TRUE (krevo::test::allFinite (render (256)));
}

TEST_F (VoiceInSynth, SampleRateSetsRampsAndAttack)
{
    struct Case { double rate; double used; int rampLength; float attackSamples; };
    // Rates 0 and -1 fall back to 44100. The ramp spans 10 ms of the rate in use (441 or 960
    // samples). An attack of 0.001 gives 0.6 × 0.001 × rate: 26.46 at 44.1 kHz and 57.6 at 96 kHz.
    for (const auto& c : { Case { 0.0, 44100.0, 441, 26.46f }, Case { -1.0, 44100.0, 441, 26.46f },
                           Case { 96000.0, 96000.0, 960, 57.6f } })
    {
        SCOPED_TRACE (c.rate);
        synth.setCurrentPlaybackSampleRate (c.rate);
        voice->setAttack (0.001f);
        render (1);
        EXPECT_EQ (voice->getPlaybackSampleRate(), c.used);
        EXPECT_EQ (voice->gainRamp.getRamp().getLengthSamples(), c.rampLength);
        EXPECT_NEAR (voice->envelope.getAttackRate(), c.attackSamples, 1.0e-3f);
    }
}

TEST_F (VoiceInSynth, RenderingNotesAllocatesNothing)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 3);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 100);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 200);
    buffer.setSize (2, 512);
    voice->setPitch (0.7f);
    voice->setPan (0.2f);

    // Only this render is counted, while it handles a note-on, note-off and note-on at 3, 100 and
    // 200 within 512 samples.
    const krevo::test::AllocationCounter counter;
    synth.renderNextBlock (buffer, midi, 0, 512);
    EXPECT_EQ (counter.count(), 0u);
}
