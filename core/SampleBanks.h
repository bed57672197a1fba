#pragma once

#include "engine/DrumKit.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>

namespace QuintelleOrvane
{
class ClapSound;
}

namespace krevo
{
/** The 60 embedded drum samples (kick, snare, noise1, noise2; 15 each), decoded once per process and shared,
    read-only, by every instance and by every synthesiser that plays the same bank. */
class SampleBanks final
{
public:
    static constexpr int numSlots = krevo::numSampleSlots;
    static constexpr double maxLengthSeconds = 10.0;

    /** One decoded sample: at most two channels of length + 4 samples (zeros after the recording). */
    struct Sample
    {
        juce::AudioBuffer<float> data;
        double sampleRate = 0.0;
        int length = 0;
    };

    /** The banks of this process, decoded by the first caller; they live while anyone holds them. Message
        thread (any thread is safe, but decoding takes a few milliseconds). */
    [[nodiscard]] static std::shared_ptr<const SampleBanks> get();

    /** The embedded WAV data of a slot (0-14 kick, 15-29 snare, 30-44 noise1, 45-59 noise2). */
    [[nodiscard]] static const char* resourceData (int slot) noexcept;
    [[nodiscard]] static int resourceSize (int slot) noexcept;

    [[nodiscard]] const Sample& sample (int slot) const noexcept { return samples[static_cast<size_t> (slot)]; }

    /** A sound named soundName that plays slot's sample from this shared memory, without a copy. The caller
        keeps this object alive for as long as the sound exists. */
    [[nodiscard]] QuintelleOrvane::ClapSound* createSound (const juce::String& soundName, int slot,
                                                           int rootNote) const;

    SampleBanks();

private:
    std::array<Sample, numSlots> samples;
};
} // namespace krevo
