#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace krevo::test
{
/** Largest absolute sample over all channels. */
[[nodiscard]] float peak (const juce::AudioBuffer<float>& buffer) noexcept;

/** True when no sample is NaN or infinite. */
[[nodiscard]] bool allFinite (const juce::AudioBuffer<float>& buffer) noexcept;

[[nodiscard]] inline float toDecibels (float gain) noexcept { return juce::Decibels::gainToDecibels (gain, -400.0f); }
} // namespace krevo::test
