/*
 * Checks the stereo compressor set up as the processor's master compressor. The tests cover its
 * settled gain against a static curve, linked stereo detection, recovery from non-finite frames,
 * and the envelope detector's coefficient and the compressor's defaults. masterCompressor builds
 * the compressor for a parameter value, and settledGainDb drives it with a constant level until
 * the envelope settles.
 */
#include "engine/SimpleComp.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace
{
// The master compressor as the processor sets it up, with the "Compressor" parameter at v.
chunkware_simple::SimpleComp masterCompressor (double sampleRate, double v)
{
    chunkware_simple::SimpleComp comp;
    // The ratio gives 0.9 dB of reduction per dB over the threshold; a ratio of 1 gives none.
    comp.setRatio (0.1);
    comp.setAttack (0.1);
    comp.setRelease (0.1);
    comp.setSampleRate (sampleRate);
    // The threshold runs from -1 dB at v = 0 to -40 dB at v = 1.
    comp.setThresh (-1.0 - 39.0 * v);
    // This matches GainCase's make-up of 2 * 5^v - 1: v = 0 gives 1, v = 0.5 gives 3.472 (10.812
    // dB), and v = 1 gives 9 (19.085 dB).
    comp.makeupGain = static_cast<float> (std::exp (1.6094379 * v + 0.6931472) - 1.0);
    return comp;
}

// Gain applied to a constant stereo level after the envelope has settled, in dB.
double settledGainDb (chunkware_simple::SimpleComp& comp, float level)
{
    juce::AudioBuffer<float> buffer (2, 4800);
    // Three blocks of 4800 frames, 0.3 s at 48000 Hz, leave the envelope settled before the last
    // sample of channel 1 is read.
    for (int block = 0; block < 3; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), level, buffer.getNumSamples());
        comp.process (buffer, buffer.getNumSamples());
    }
    return 20.0 * std::log10 (static_cast<double> (buffer.getSample (1, 4799)) / level);
}

struct GainCase
{
    const char* name;
    double parameter;
    float level;
    double expectedDb;   // -0.9 dB per dB over the threshold, plus make-up 2 * 5^v - 1
};

class CompressorSettles : public ::testing::TestWithParam<GainCase> {};
} // namespace

TEST_P (CompressorSettles, ToTheStaticCurve)
{
    auto comp = masterCompressor (48000.0, GetParam().parameter);
    EXPECT_NEAR (settledGainDb (comp, GetParam().level), GetParam().expectedDb, 0.01);
}

INSTANTIATE_TEST_SUITE_P (MasterSettings, CompressorSettles,
    ::testing::Values (GainCase { "OffBelowThreshold", 0.0, 0.5f, 0.0 },
                       GainCase { "OffAboveThreshold", 0.0, 1.0f, -0.9 },        // 0 dBFS is 1 dB over -1 dB
                       GainCase { "AtThreshold", 0.0, 0.89125094f, 0.0 },
                       GainCase { "HalfBelowThreshold", 0.5, 0.05f, 10.812 },    // -26 dB under -20.5, make-up 3.472
                       GainCase { "HalfAbove", 0.5, 0.5f, 10.812 - 0.9 * (20.5 - 6.0206) },
                       GainCase { "FullAbove", 1.0, 0.1f, 19.085 - 0.9 * 20.0 },
                       GainCase { "FullFarAbove", 1.0, 1.0f, 19.085 - 0.9 * 40.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (SimpleComp, SilenceKeepsUnityGainAndRatioOneOnlyAppliesMakeUp)
{
    auto comp = masterCompressor (44100.0, 1.0);
    double left = 0.0, right = 0.0;
    // Silence leaves the output at zero and the envelope at its floor of 1e-25.
    comp.process (left, right);
    EXPECT_EQ (left, 0.0);
    EXPECT_EQ (comp.getEnvelopeDb(), 1.0e-25);

    comp.setRatio (1.0);
    // With ratio 1 there is no reduction, so only the make-up of 9 remains: 20 log10 9 = 19.085
    // dB.
    EXPECT_NEAR (settledGainDb (comp, 1.0f), 20.0 * std::log10 (9.0), 1.0e-4);
}

TEST (SimpleComp, StereoIsLinkedByThePeak)
{
    auto comp = masterCompressor (48000.0, 0.5);
    juce::AudioBuffer<float> buffer (2, 480);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        buffer.setSample (0, i, 0.8f);
        buffer.setSample (1, i, 0.01f);
    }
    comp.process (buffer, buffer.getNumSamples());
    // Both channels get the same gain, set by the louder left channel, so the quiet right channel
    // is reduced as much as the left.
    EXPECT_FLOAT_EQ (buffer.getSample (1, 479) / 0.01f, buffer.getSample (0, 479) / 0.8f);
    EXPECT_LT (buffer.getSample (0, 479), 0.8f * comp.makeupGain);
}

TEST (SimpleComp, NonFiniteFramesDoNotPoisonTheEnvelope)
{
    auto comp = masterCompressor (48000.0, 0.5);
    const auto before = settledGainDb (comp, 0.5f);
    // Each bad value goes into the left channel; the envelope must stay finite and the settled
    // gain must return to its earlier value within 1e-6 dB.
    for (const auto bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        double left = bad, right = 0.5;
        comp.process (left, right);
        EXPECT_TRUE (std::isfinite (comp.getEnvelopeDb()));
        EXPECT_NEAR (settledGainDb (comp, 0.5f), before, 1.0e-6);
    }
}

TEST (SimpleComp, DetectorCoefficients)
{
    chunkware_simple::EnvelopeDetector detector (0.1, 48000.0);
    // The coefficient is exp (-1000 / (ms * rate)): 0.1 ms at 48000 Hz gives exp (-1000 / 4800),
    // about 0.81.
    EXPECT_DOUBLE_EQ (detector.getCoefficient(), std::exp (-1000.0 / (0.1 * 48000.0)));
    detector.setTc (0.0);
    // A zero time constant gives a zero coefficient, so the detector follows its input at once; a
    // negative one must not give a coefficient above 1.
    EXPECT_EQ (detector.getCoefficient(), 0.0);
    detector.setTc (-5.0);
    EXPECT_LE (detector.getCoefficient(), 1.0);

    chunkware_simple::SimpleComp comp;
    EXPECT_EQ (comp.getAttack(), 0.05);
    EXPECT_EQ (comp.getRelease(), 500.0);
    EXPECT_EQ (comp.getSampleRate(), 44100.0);
    EXPECT_EQ (comp.getRatio(), 1.0);
    EXPECT_EQ (comp.getThresh(), 0.0);
}
