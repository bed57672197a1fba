#pragma once

#include "engine/LinearRamp.h"

#include <array>
#include <cmath>
#include <limits>

/** Two-channel topology-preserving (trapezoidal) state-variable filter after Zavalishin's "The Art of VA Filter
    Design", with eight output modes and 10 ms linear ramps on cutoff, resonance and shelf gain so that
    parameter moves never click. Channel 0 advances the ramps, so call it before channel 1 in every frame. */
class RampedStateVariableFilter
{
public:
    enum Type
    {
        lowPass,
        bandPass,
        highPass,
        unitGainBandPass,
        bandShelf,
        notch,
        allPass,
        peak
    };

    RampedStateVariableFilter() noexcept;

    /** Sets the processing rate; the first call, or one with a new rate, puts every ramp on its target and
        recomputes the coefficients, a repeated rate changes nothing. Rates below 8 Hz or non-finite ones are
        ignored. Run while audio is stopped. */
    void setSampleRate (double newSampleRate) noexcept;

    /** Ramps the cutoff to hz, limited to 1 .. getMaxCutoff(). */
    void setCutoff (float hz) noexcept;

    /** Ramps the resonance to res, limited to 0 .. 1 (1 means no damping). */
    void setResonance (float res) noexcept;

    /** Ramps the linear gain of the band-shelf mode. */
    void setGain (float linearGain) noexcept;

    /** Output mode, one of Type; any other value makes the filter output silence. */
    void setType (int newType) noexcept { type = newType; }

    /** Clears both channels' integrator states (a NaN or inf that got in is gone afterwards). */
    void reset() noexcept;

    /** One step of the filter for channel 0 or 1 (audio thread); another channel index returns x untouched. */
    float processSample (float x, int channel) noexcept
    {
        if (channel == 0 && isRamping())
            advanceRamps();

        if (channel != 0 && channel != 1)
            return x;

        return step (x, s1[static_cast<size_t> (channel)], s2[static_cast<size_t> (channel)], terms(), type);
    }

    /** numSamples frames in place, each as processSample (left[i], 0) then processSample (right[i], 1) give them,
        with the integrators in registers for the whole run (audio thread). */
    void processStereo (float* left, float* right, int numSamples) noexcept;

    [[nodiscard]] int getType() const noexcept                 { return type; }
    [[nodiscard]] double getSampleRate() const noexcept        { return sampleRate; }
    [[nodiscard]] float getCutoff() const noexcept             { return cutoff; }
    [[nodiscard]] float getCutoffTarget() const noexcept       { return cutoffRamp.getTargetValue(); }
    [[nodiscard]] float getResonanceTarget() const noexcept    { return resonanceRamp.getTargetValue(); }
    [[nodiscard]] float getMaxCutoff() const noexcept          { return maxCutoff; }
    [[nodiscard]] float getQ() const noexcept                  { return q; }
    [[nodiscard]] float getG() const noexcept                  { return g; }
    [[nodiscard]] float getR() const noexcept                  { return r; }
    [[nodiscard]] int getRampLengthSamples() const noexcept    { return cutoffRamp.getLengthSamples(); }
    [[nodiscard]] bool isRamping() const noexcept
    {
        return cutoffRamp.isSmoothing() || resonanceRamp.isSmoothing() || gainRamp.isSmoothing();
    }

    /** Kept for the owner; no filter operation reads it. */
    bool active = true;

private:
    /** What one step reads besides its input and state. */
    struct Terms
    {
        float dampingPlusG, highPassScale, g, r, gainCoef;
    };

    [[nodiscard]] Terms terms() const noexcept { return { dampingPlusG, highPassScale, g, r, gainCoef }; }

    static float step (float x, float& z1, float& z2, const Terms& t, int mode) noexcept
    {
        const auto hp = (x - t.dampingPlusG * z1 - z2) * t.highPassScale;
        const auto m = hp * t.g;
        const auto bp = z1 + m;
        const auto lp = t.g * bp + z2;
        const auto newS1 = m + bp;
        const auto newS2 = t.g * bp + lp;

        // non-finite input (or an overflow) would otherwise stay in the integrators for good
        if (! (std::isfinite (newS1) && std::isfinite (newS2)))
        {
            z1 = z2 = 0.0f;
            return 0.0f;
        }

        z1 = newS1;
        z2 = newS2;

        switch (mode)
        {
            case lowPass:          return lp;
            case bandPass:         return bp;
            case highPass:         return hp;
            case unitGainBandPass: return 2.0f * t.r * bp;
            case bandShelf:        return x + t.gainCoef * 2.0f * t.r * bp;
            case notch:            return x - 2.0f * t.r * bp;
            case allPass:          return x - 4.0f * t.r * bp;
            case peak:             return lp - hp;
            default:               return 0.0f;
        }
    }

    template <int mode>
    void processStereoAs (float* left, float* right, int numSamples) noexcept;

    void advanceRamps() noexcept;
    void setResonanceNow (float res) noexcept;
    void computeCoefficients() noexcept;

    int type = lowPass;
    float cutoff = 1000.0f;
    float q = 1.0f;
    float gain = 0.01f;
    double sampleRate = 44100.0;
    bool prepared = false;   // the first setSampleRate always lands the ramps, even at the construction rate
    float resonanceOfQ = std::numeric_limits<float>::quiet_NaN();   // q and r were computed from it
    float period = 1.0f / 44100.0f;                                  // 1 / sampleRate, kept as computed
    float twoOverPeriod = 2.0f / (1.0f / 44100.0f);
    float g = 1.0f;
    float r = 1.0f;
    float gainCoef = 0.0f;
    float dampingPlusG = 3.0f;    // 2 r + g
    float highPassScale = 1.0f / 4.0f;   // 1 / (g g + 2 r g + 1)
    std::array<float, 2> s1 {};
    std::array<float, 2> s2 {};
    LinearRamp cutoffRamp;
    LinearRamp resonanceRamp;
    LinearRamp gainRamp;
    float maxCutoff = 22000.0f;   // 0.46 x the rate below about 47.8 kHz
    double rampTime = 0.01;   // seconds; a float 0.01 would floor 441 samples down to 440
};
