/*
 * Checks the built-in sample banks against an independent decode of each embedded WAV resource,
 * sample for sample, and checks that get hands out one shared instance that lives only while some
 * caller holds it.
 */
#include "core/SampleBanks.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// The plain way to decode a slot: one reader, a cleared buffer, ten seconds and two channels at most.
juce::AudioBuffer<float> decodeOnItsOwn (int slot, int& length)
{
    // If the resource does not open as WAV, an empty buffer comes back and length keeps the
    // caller's value.
    juce::WavAudioFormat format;
    // The stream reads the resource in place without a copy (false); true lets the reader delete
    // the stream if opening fails, and on success the reader owns it.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (
        new juce::MemoryInputStream (krevo::SampleBanks::resourceData (slot),
                                     static_cast<size_t> (krevo::SampleBanks::resourceSize (slot)), false),
        true));
    if (reader == nullptr)
        return {};

    // Length is capped at ten seconds at the file's own rate, so at 44100 Hz no more than 441000
    // frames.
    length = static_cast<int> (std::min (reader->lengthInSamples,
                                         static_cast<juce::int64> (std::floor (10.0 * reader->sampleRate))));
    // At most two channels are kept, and four frames beyond the sound are allocated after it.
    juce::AudioBuffer<float> buffer (static_cast<int> (std::min (2u, reader->numChannels)), length + 4);
    buffer.clear();
    // Reads length + 4 frames from the start into the cleared buffer, so the frames after the
    // sound stay zero.
    reader->read (&buffer, 0, length + 4, 0, true, true);
    return buffer;
}
} // namespace

TEST (SampleBanks, EverySlotHoldsExactlyWhatItsOwnDecodingGives)
{
    const auto banks = krevo::SampleBanks::get();

    for (int slot = 0; slot < krevo::SampleBanks::numSlots; ++slot)
    {
        int length = 0;
        const auto expected = decodeOnItsOwn (slot, length);
        const auto& sample = banks->sample (slot);

        ASSERT_EQ (sample.length, length) << slot;
        ASSERT_EQ (sample.data.getNumChannels(), expected.getNumChannels()) << slot;
        ASSERT_EQ (sample.data.getNumSamples(), length + 4) << slot;
        EXPECT_DOUBLE_EQ (sample.sampleRate, 44100.0) << slot;

        for (int channel = 0; channel < expected.getNumChannels(); ++channel)
        {
            // memcmp compares bit patterns, so every sample must match exactly, down to the sign
            // of a zero, padding included.
            EXPECT_EQ (std::memcmp (sample.data.getReadPointer (channel), expected.getReadPointer (channel),
                                    sizeof (float) * static_cast<size_t> (length + 4)), 0) << slot;

            for (int i = length; i < length + 4; ++i)   // the voices' interpolation reads past the end
                EXPECT_EQ (sample.data.getSample (channel, i), 0.0f) << slot;
        }
    }
}

TEST (SampleBanks, AreSharedWhileAnyoneHoldsThem)
{
    auto first = krevo::SampleBanks::get();
    // A second get while the first pointer is still held returns the very same instance.
    EXPECT_EQ (krevo::SampleBanks::get(), first);

    const std::weak_ptr<const krevo::SampleBanks> old = first;
    // Dropping the only holder frees the banks, so nothing else keeps them alive between users.
    first.reset();
    EXPECT_TRUE (old.expired());
}
