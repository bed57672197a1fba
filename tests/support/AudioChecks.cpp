#include "tests/support/AudioChecks.h"

#include <cmath>

namespace krevo::test
{
float peak (const juce::AudioBuffer<float>& buffer) noexcept
{
    auto result = 0.0f;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            result = std::max (result, std::abs (buffer.getSample (channel, i)));
    return result;
}

float rms (const juce::AudioBuffer<float>& buffer) noexcept
{
    const auto count = buffer.getNumChannels() * buffer.getNumSamples();
    if (count == 0)
        return 0.0f;

    double sum = 0.0;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sum += static_cast<double> (buffer.getSample (channel, i)) * buffer.getSample (channel, i);
    return static_cast<float> (std::sqrt (sum / count));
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
