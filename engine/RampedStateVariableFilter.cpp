#include "engine/RampedStateVariableFilter.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace
{
// Highest cutoff as a share of the rate. Near the Nyquist frequency the integrator gain tan (pi cutoff / rate)
// runs into the thousands, and from about 5000 the single-precision filter grows without bound within seconds;
// at 0.46 it is 7.9. The share still puts 20 kHz, the top of the cutoff parameter, under the limit at 44.1 kHz,
// so from there up the parameter's whole range is reachable and the limit never bends it.
constexpr float maxCutoffShareOfRate = 0.46f;
} // namespace

RampedStateVariableFilter::RampedStateVariableFilter() noexcept
{
    cutoffRamp.setCurrentAndTarget (0.01f);
    resonanceRamp.setCurrentAndTarget (0.01f);
    gainRamp.setCurrentAndTarget (0.01f);
}

void RampedStateVariableFilter::setSampleRate (double newSampleRate) noexcept
{
    if (! std::isfinite (newSampleRate) || newSampleRate < 8.0)
        return;

    if (prepared && newSampleRate == sampleRate)
        return;

    prepared = true;
    sampleRate = newSampleRate;
    maxCutoff = std::min (22000.0f, maxCutoffShareOfRate * static_cast<float> (newSampleRate));

    for (auto* ramp : { &cutoffRamp, &resonanceRamp, &gainRamp })
        ramp->reset (newSampleRate, rampTime);

    period = 1.0f / static_cast<float> (newSampleRate);
    twoOverPeriod = 2.0f / period;
    cutoff = std::clamp (cutoffRamp.getTargetValue(), 0.0f, maxCutoff);
    cutoffRamp.setCurrentAndTarget (cutoff);
    setResonanceNow (resonanceRamp.getTargetValue());
    gain = gainRamp.getTargetValue();
    computeCoefficients();
}

void RampedStateVariableFilter::setCutoff (float hz) noexcept
{
    if (std::isfinite (hz))
        cutoffRamp.setTarget (std::min (std::max (hz, 1.0f), maxCutoff));
}

void RampedStateVariableFilter::setResonance (float res) noexcept
{
    if (std::isfinite (res))
        resonanceRamp.setTarget (std::clamp (res, 0.0f, 1.0f));
}

void RampedStateVariableFilter::setGain (float linearGain) noexcept
{
    if (std::isfinite (linearGain))
        gainRamp.setTarget (linearGain);
}

void RampedStateVariableFilter::reset() noexcept
{
    s1.fill (0.0f);
    s2.fill (0.0f);
}

void RampedStateVariableFilter::advanceRamps() noexcept
{
    cutoff = cutoffRamp.getNextValue();
    setResonanceNow (resonanceRamp.getNextValue());
    gain = gainRamp.getNextValue();
    computeCoefficients();
}

void RampedStateVariableFilter::setResonanceNow (float res) noexcept
{
    // q and r depend on the resonance alone; while only the cutoff moves they stay as they are
    if (res == resonanceOfQ)
        return;

    resonanceOfQ = res;
    q = static_cast<float> (1.0 / ((1.0 - static_cast<double> (res)) * 2.0));
    r = 1.0f / (2.0f * q);
}

void RampedStateVariableFilter::computeCoefficients() noexcept
{
    // bilinear transform with the cutoff pre-warped, so the response at the cutoff matches the analogue one
    const auto wd = static_cast<float> (2.0 * static_cast<double> (cutoff) * juce::MathConstants<double>::pi);
    const auto wa = twoOverPeriod * std::tan (wd * period / 2.0f);
    g = wa * period / 2.0f;
    gainCoef = gain;

    const auto k = 2.0f * r;
    dampingPlusG = k + g;
    highPassScale = 1.0f / (g * g + k * g + 1.0f);
}

template <int mode>
void RampedStateVariableFilter::processStereoAs (float* left, float* right, int numSamples) noexcept
{
    // the integrators stay in registers: written back through members, the output stores (which may alias them
    // as far as the compiler knows) would put a store and a reload into every sample's dependency chain
    auto leftZ1 = s1[0], leftZ2 = s2[0], rightZ1 = s1[1], rightZ2 = s2[1];

    if (numSamples <= 0)
        return;

    // A moving cutoff costs a tangent and a division per sample. The next sample's terms are worked out while
    // this one filters, so the filter never waits for them.
    if (isRamping())
        advanceRamps();

    auto next = terms();

    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = next;

        if (i + 1 < numSamples && isRamping())
        {
            advanceRamps();
            next = terms();
        }

        left[i] = step (left[i], leftZ1, leftZ2, t, mode);
        right[i] = step (right[i], rightZ1, rightZ2, t, mode);
    }

    s1 = { leftZ1, rightZ1 };
    s2 = { leftZ2, rightZ2 };
}

void RampedStateVariableFilter::processStereo (float* left, float* right, int numSamples) noexcept
{
    switch (type)
    {
        case lowPass:          processStereoAs<lowPass> (left, right, numSamples); break;
        case bandPass:         processStereoAs<bandPass> (left, right, numSamples); break;
        case highPass:         processStereoAs<highPass> (left, right, numSamples); break;
        case unitGainBandPass: processStereoAs<unitGainBandPass> (left, right, numSamples); break;
        case bandShelf:        processStereoAs<bandShelf> (left, right, numSamples); break;
        case notch:            processStereoAs<notch> (left, right, numSamples); break;
        case allPass:          processStereoAs<allPass> (left, right, numSamples); break;
        case peak:             processStereoAs<peak> (left, right, numSamples); break;
        default:               processStereoAs<-1> (left, right, numSamples); break;
    }
}
