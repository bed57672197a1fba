#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace QuintelleOrvane
{
class ClapVoice;

/** Renders up to four drum voices side by side, one per SIMD lane: the same float and double operations as a
    voice rendering on its own, so the output is the same to the bit. Each sample's contributions are added to the
    buffer in the order the voices are given, as rendering them one after another adds them. */
class VoiceLanes
{
public:
    static constexpr int width = 4;

    /** voices: 2..width voices after ClapVoice::beginBlock, each with samplesFreeOfChecks() >= samplesFree > 0.
        Renders their next numSamples and finishes their block, as renderBegunBlock would one after another. */
    static void render (ClapVoice* const* voices, int count, int samplesFree, juce::AudioBuffer<float>& buffer,
                        int startSample, int numSamples) noexcept;
};
} // namespace QuintelleOrvane
