#include "engine/AudioBufferOps.h"

#include <algorithm>

void AudioBufferOps::copyLeftChannel (juce::AudioBuffer<float>& dst, const juce::AudioBuffer<float>& src,
                                      int n) noexcept
{
    // a host may hand over a longer block than the render buffer was sized for: never read or write past either
    const auto count = std::min ({ n, dst.getNumSamples(), src.getNumSamples() });
    if (count <= 0 || dst.getNumChannels() < 1 || src.getNumChannels() < 1)
        return;

    const auto* from = src.getReadPointer (0);
    auto* to = dst.getWritePointer (0);
    if (from != to)
        std::copy_n (from, count, to);
}
