#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>

/** A feed-forward compressor working in decibels, in the shape of chunkware's Simple Compressor: a one-pole
    envelope detector, an attack/release pair of them and the compressor itself. Plain value classes; double
    precision except the make-up gain. */
namespace chunkware_simple
{
/** One-pole smoothing coefficient for a time constant in milliseconds at a sample rate. */
class EnvelopeDetector
{
public:
    EnvelopeDetector (double ms = 1.0, double newSampleRate = 44100.0) noexcept;

    void setTc (double ms) noexcept;
    [[nodiscard]] double getTc() const noexcept { return timeConstantMs; }
    void setSampleRate (double newSampleRate) noexcept;
    [[nodiscard]] double getSampleRate() const noexcept { return sampleRate; }

    /** exp (-1000 / (ms * rate)); a time constant or rate of 0 gives 0, so the envelope follows at once. */
    [[nodiscard]] double getCoefficient() const noexcept { return coefficient; }

private:
    void setCoef() noexcept;

    double sampleRate = 44100.0;
    double timeConstantMs = 1.0;
    double coefficient = 0.0;
};

/** An attack detector and a release detector sharing one sample rate. */
class AttRelEnvelope
{
public:
    AttRelEnvelope (double attackMs = 10.0, double releaseMs = 100.0, double newSampleRate = 44100.0) noexcept;

    void setAttack (double ms) noexcept            { attack.setTc (ms); }
    [[nodiscard]] double getAttack() const noexcept { return attack.getTc(); }
    void setRelease (double ms) noexcept           { release.setTc (ms); }
    [[nodiscard]] double getRelease() const noexcept { return release.getTc(); }
    void setSampleRate (double newSampleRate) noexcept;
    [[nodiscard]] double getSampleRate() const noexcept { return attack.getSampleRate(); }

protected:
    EnvelopeDetector attack, release;
};

/** Linked-stereo compressor: the gain falls by (1 - ratio) dB for every dB the peak envelope rises over the
    threshold, then the make-up gain applies. ratio 0.1 is 10:1, ratio 1 leaves the level alone. */
class SimpleComp : public AttRelEnvelope
{
public:
    SimpleComp() noexcept;

    void setThresh (double dB) noexcept;
    void setRatio (double newRatio) noexcept;
    [[nodiscard]] double getThresh() const noexcept { return thresholdDb; }
    [[nodiscard]] double getRatio() const noexcept { return ratio; }

    /** Forgets the running envelope, so the next frame starts from no gain reduction. */
    void initRuntime() noexcept { envelopeDb = dcOffset; }
    void reset() noexcept { initRuntime(); }

    [[nodiscard]] double getEnvelopeDb() const noexcept { return envelopeDb; }

    /** One linked-stereo frame in place (audio thread). */
    void process (double& left, double& right) noexcept
    {
        envelopeDb = step (left, right, thresholdDb, 0.0, ratio, envelopeDb);
    }

    /** Frames 0 .. numSamples - 1 of channels 0 and 1 in place (channel 0 alone for a mono buffer); the
        threshold and ratio are read once per block (audio thread). */
    void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    /** Linear gain after the computed gain; the owner writes it directly. */
    float makeupGain = 1.0f;

private:
    static constexpr double dcOffset = 1.0e-25;   // keeps the logarithm finite in silence

    // Links below this level are certainly under the threshold, so their overshoot is exactly the offset and
    // the logarithm can be skipped; the margin covers the rounding of log and exp.
    [[nodiscard]] static double quietBelow (double threshold) noexcept
    {
        return threshold > -300.0 ? std::exp (threshold * 0.11512925464970228) * (1.0 - 1.0e-9) : 0.0;
    }

    /** How far the linked level of a frame is over the threshold, in dB, plus the offset. */
    static double overshootDb (double left, double right, double threshold, double quietLink) noexcept
    {
        auto link = std::max (std::abs (left), std::abs (right));
        if (! (link <= std::numeric_limits<double>::max()))
            link = 0.0;   // NaN or inf must not poison the running envelope

        return link < quietLink ? dcOffset
                                : std::max (0.0, std::log (link + dcOffset) * 8.6858896380650368 - threshold)
                                      + dcOffset;   // 20 / ln 10
    }

    /** Moves the envelope towards overDb and applies the resulting gain to the frame; returns the new envelope. */
    double follow (double overDb, double& left, double& right, double slopeRatio, double envelope) const noexcept
    {
        const auto coef = overDb > envelope ? attack.getCoefficient() : release.getCoefficient();
        const auto newEnvelope = overDb + coef * (envelope - overDb);

        // exp (0) is exactly 1: a settled envelope costs no exponential
        const auto gain = newEnvelope == dcOffset
                              ? 1.0
                              : std::exp ((newEnvelope - dcOffset) * (slopeRatio - 1.0) * 0.11512925464970228);   // ln 10 / 20
        const auto g = static_cast<double> (makeupGain) * gain;
        left *= g;
        right *= g;
        return newEnvelope;
    }

    double step (double& left, double& right, double threshold, double quietLink, double slopeRatio,
                 double envelope) const noexcept
    {
        return follow (overshootDb (left, right, threshold, quietLink), left, right, slopeRatio, envelope);
    }

    double thresholdDb = 0.0;
    double ratio = 1.0;
    double envelopeDb = dcOffset;
};
} // namespace chunkware_simple
