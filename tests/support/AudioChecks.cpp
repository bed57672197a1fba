/*
 * Scans every sample of every channel of a buffer for its largest absolute value or for any NaN or
 * infinity.
 */
#include "tests/support/AudioChecks.h"

#include <cmath>

namespace krevo::test
{
float peak (const juce::AudioBuffer<float>& buffer) noexcept
{
    // Starting at zero gives a buffer with no channels or no samples a peak of 0.
    auto result = 0.0f;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            result = std::max (result, std::abs (buffer.getSample (channel, i)));
    return result;
}

bool allFinite (const juce::AudioBuffer<float>& buffer) noexcept
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                return false;
    return true;
}
} // namespace krevo::test
