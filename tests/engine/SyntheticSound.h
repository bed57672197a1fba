/*
 * Builds engine test sounds in memory. BufferReader serves a float vector as a
 * juce::AudioFormatReader, constantSamples makes a flat signal, and makeSound wraps samples in a
 * ClapSound mapped to one root note, so engine tests need no sample files.
 */
#pragma once

#include <functional>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>

#include "engine/ClapSynth.h"

namespace krevo::test
{
/** An in-memory reader over generated float samples, so engine tests need no sample files. */
class BufferReader final : public juce::AudioFormatReader
{
public:
    // The reader declares 32-bit float data, so callers treat the int destination buffers as
    // floats, as readSamples does.
    BufferReader (std::vector<float> samplesToServe, double rate, unsigned int channels = 1)
        : juce::AudioFormatReader (nullptr, "Synthetic"), samples (std::move (samplesToServe))
    {
        sampleRate = rate;
        lengthInSamples = static_cast<juce::int64> (samples.size());
        numChannels = channels;
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        for (int c = 0; c < numDestChannels; ++c)
        {
            // Null destination channels are skipped.
            if (destChannels[c] == nullptr)
                continue;

            auto* dest = reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer;
            for (int i = 0; i < numSamples; ++i)
            {
                const auto index = startSampleInFile + i;
                // Reads before the start or past the end give zeros; for example,
                // startSampleInFile -5 fills the first five frames with 0.
                dest[i] = index >= 0 && index < lengthInSamples ? samples[static_cast<size_t> (index)] : 0.0f;
            }
        }
        return true;
    }

private:
    std::vector<float> samples;
};

/** numSamples of a constant level: the voice's output then shows its gains directly. */
inline std::vector<float> constantSamples (int numSamples, float level = 1.0f)
{
    return std::vector<float> (static_cast<size_t> (numSamples), level);
}

// The returned sound is created with new, and the caller owns it.
inline QuintelleOrvane::ClapSound* makeSound (const std::vector<float>& samples, int rootNote = 60,
                                              double rate = 44100.0, double maxSeconds = 10.0,
                                              const juce::String& name = "Test")
{
    // The reader is a local and is destroyed when makeSound returns.
    BufferReader reader (samples, rate);
    juce::BigInteger notes;
    // Only the root note's bit is set.
    notes.setBit (rootNote);
    return new QuintelleOrvane::ClapSound (name, reader, notes, rootNote, 0.0001, 0.0001, maxSeconds);
}
} // namespace krevo::test
