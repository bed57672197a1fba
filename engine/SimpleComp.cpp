/*
 * Block and per-detector code for the compressor. Each detector turns its time constant and rate
 * into a one-pole coefficient, and the attack/release pair gives both detectors the same rate. The
 * block process takes threshold and ratio once, follows the linked peak overshoot in dB and scales
 * both channels in place.
 */
#include "engine/SimpleComp.h"

#include <cmath>

namespace chunkware_simple
{
EnvelopeDetector::EnvelopeDetector (double ms, double newSampleRate) noexcept
    : sampleRate (newSampleRate), timeConstantMs (ms)
{
    setCoef();
}

void EnvelopeDetector::setTc (double ms) noexcept
{
    timeConstantMs = ms;
    setCoef();
}

void EnvelopeDetector::setSampleRate (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    setCoef();
}

void EnvelopeDetector::setCoef() noexcept
{
    // Per-sample pole for a time constant in ms; for example 10 ms at 44100 Hz gives exp (-1000 /
    // 441000), about 0.99773.
    coefficient = std::exp (-1000.0 / (timeConstantMs * sampleRate));

    // a negative or NaN time constant or rate would make the envelope run away
    if (! (coefficient >= 0.0))
        coefficient = 0.0;
    else if (coefficient > 1.0)
        coefficient = 1.0;
}

AttRelEnvelope::AttRelEnvelope (double attackMs, double releaseMs, double newSampleRate) noexcept
    : attack (attackMs, newSampleRate), release (releaseMs, newSampleRate)
{
}

void AttRelEnvelope::setSampleRate (double newSampleRate) noexcept
{
    attack.setSampleRate (newSampleRate);
    release.setSampleRate (newSampleRate);
}

// The 0.05 ms attack gives exp (-1000 / 2205), about 0.635, so the envelope rises within a few
// samples.
SimpleComp::SimpleComp() noexcept
    : AttRelEnvelope (0.05, 500.0, 44100.0)
{
}

void SimpleComp::setThresh (double dB) noexcept
{
    if (std::isfinite (dB))
        thresholdDb = dB;
}

void SimpleComp::setRatio (double newRatio) noexcept
{
    if (std::isfinite (newRatio))
        ratio = newRatio;
}

void SimpleComp::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    // Never reads past the buffer, whatever numSamples asks for.
    const auto numFrames = std::min (numSamples, buffer.getNumSamples());
    if (numFrames <= 0 || buffer.getNumChannels() < 1)
        return;

    auto* left = buffer.getWritePointer (0);
    // For a mono buffer the left sample stands in for the right, so the link is |left| alone.
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;
    const auto threshold = thresholdDb;
    const auto quietLink = quietBelow (threshold);
    const auto slopeRatio = ratio;
    // The envelope runs in a local and is stored back only after the loop.
    auto envelope = envelopeDb;

    const auto overshootAt = [&] (int i) noexcept
    {
        const auto l = static_cast<double> (left[i]);
        return overshootDb (l, right != nullptr ? static_cast<double> (right[i]) : l, threshold, quietLink);
    };

    // The overshoot needs a logarithm but only the input: the next frame's is worked out while this one's
    // envelope and gain are, so the envelope never waits for it.
    auto nextOvershoot = overshootAt (0);

    for (int i = 0; i < numFrames; ++i)
    {
        const auto overDb = nextOvershoot;
        if (i + 1 < numFrames)
            nextOvershoot = overshootAt (i + 1);

        auto l = static_cast<double> (left[i]);
        auto r = right != nullptr ? static_cast<double> (right[i]) : l;
        // follow scales l and r by the computed gain times the make-up gain.
        envelope = follow (overDb, l, r, slopeRatio, envelope);
        left[i] = static_cast<float> (l);
        if (right != nullptr)
            right[i] = static_cast<float> (r);
    }

    envelopeDb = envelope;
}
} // namespace chunkware_simple
