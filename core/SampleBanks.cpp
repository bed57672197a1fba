#include "core/SampleBanks.h"

#include "engine/ClapSynth.h"
#include "engine/ParallelFor.h"
#include "resources/Resources.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace krevo
{
namespace
{
    // threads besides the caller that decode the banks; more gain little on 60 short samples
    constexpr int maxDecodeHelpers = 3;

    struct Resource
    {
        const char* data;
        int size;
    };

    const std::array<Resource, SampleBanks::numSlots>& resources() noexcept
    {
        static const std::array<Resource, SampleBanks::numSlots> table { {
        { BinaryData::krevo_kick1_wav, BinaryData::krevo_kick1_wavSize },
        { BinaryData::krevo_kick2_wav, BinaryData::krevo_kick2_wavSize },
        { BinaryData::krevo_kick3_wav, BinaryData::krevo_kick3_wavSize },
        { BinaryData::krevo_kick4_wav, BinaryData::krevo_kick4_wavSize },
        { BinaryData::krevo_kick5_wav, BinaryData::krevo_kick5_wavSize },
        { BinaryData::krevo_kick6_wav, BinaryData::krevo_kick6_wavSize },
        { BinaryData::krevo_kick7_wav, BinaryData::krevo_kick7_wavSize },
        { BinaryData::krevo_kick8_wav, BinaryData::krevo_kick8_wavSize },
        { BinaryData::krevo_kick9_wav, BinaryData::krevo_kick9_wavSize },
        { BinaryData::krevo_kick10_wav, BinaryData::krevo_kick10_wavSize },
        { BinaryData::krevo_kick11_wav, BinaryData::krevo_kick11_wavSize },
        { BinaryData::krevo_kick12_wav, BinaryData::krevo_kick12_wavSize },
        { BinaryData::krevo_kick13_wav, BinaryData::krevo_kick13_wavSize },
        { BinaryData::krevo_kick14_wav, BinaryData::krevo_kick14_wavSize },
        { BinaryData::krevo_kick15_wav, BinaryData::krevo_kick15_wavSize },
        { BinaryData::krevo_snare1_wav, BinaryData::krevo_snare1_wavSize },
        { BinaryData::krevo_snare2_wav, BinaryData::krevo_snare2_wavSize },
        { BinaryData::krevo_snare3_wav, BinaryData::krevo_snare3_wavSize },
        { BinaryData::krevo_snare4_wav, BinaryData::krevo_snare4_wavSize },
        { BinaryData::krevo_snare5_wav, BinaryData::krevo_snare5_wavSize },
        { BinaryData::krevo_snare6_wav, BinaryData::krevo_snare6_wavSize },
        { BinaryData::krevo_snare7_wav, BinaryData::krevo_snare7_wavSize },
        { BinaryData::krevo_snare8_wav, BinaryData::krevo_snare8_wavSize },
        { BinaryData::krevo_snare9_wav, BinaryData::krevo_snare9_wavSize },
        { BinaryData::krevo_snare10_wav, BinaryData::krevo_snare10_wavSize },
        { BinaryData::krevo_snare11_wav, BinaryData::krevo_snare11_wavSize },
        { BinaryData::krevo_snare12_wav, BinaryData::krevo_snare12_wavSize },
        { BinaryData::krevo_snare13_wav, BinaryData::krevo_snare13_wavSize },
        { BinaryData::krevo_snare14_wav, BinaryData::krevo_snare14_wavSize },
        { BinaryData::krevo_snare15_wav, BinaryData::krevo_snare15_wavSize },
        { BinaryData::krevo_noise1_1_wav, BinaryData::krevo_noise1_1_wavSize },
        { BinaryData::krevo_noise1_2_wav, BinaryData::krevo_noise1_2_wavSize },
        { BinaryData::krevo_noise1_3_wav, BinaryData::krevo_noise1_3_wavSize },
        { BinaryData::krevo_noise1_4_wav, BinaryData::krevo_noise1_4_wavSize },
        { BinaryData::krevo_noise1_5_wav, BinaryData::krevo_noise1_5_wavSize },
        { BinaryData::krevo_noise1_6_wav, BinaryData::krevo_noise1_6_wavSize },
        { BinaryData::krevo_noise1_7_wav, BinaryData::krevo_noise1_7_wavSize },
        { BinaryData::krevo_noise1_8_wav, BinaryData::krevo_noise1_8_wavSize },
        { BinaryData::krevo_noise1_9_wav, BinaryData::krevo_noise1_9_wavSize },
        { BinaryData::krevo_noise1_10_wav, BinaryData::krevo_noise1_10_wavSize },
        { BinaryData::krevo_noise1_11_wav, BinaryData::krevo_noise1_11_wavSize },
        { BinaryData::krevo_noise1_12_wav, BinaryData::krevo_noise1_12_wavSize },
        { BinaryData::krevo_noise1_13_wav, BinaryData::krevo_noise1_13_wavSize },
        { BinaryData::krevo_noise1_14_wav, BinaryData::krevo_noise1_14_wavSize },
        { BinaryData::krevo_noise1_15_wav, BinaryData::krevo_noise1_15_wavSize },
        { BinaryData::krevo_noise2_1_wav, BinaryData::krevo_noise2_1_wavSize },
        { BinaryData::krevo_noise2_2_wav, BinaryData::krevo_noise2_2_wavSize },
        { BinaryData::krevo_noise2_3_wav, BinaryData::krevo_noise2_3_wavSize },
        { BinaryData::krevo_noise2_4_wav, BinaryData::krevo_noise2_4_wavSize },
        { BinaryData::krevo_noise2_5_wav, BinaryData::krevo_noise2_5_wavSize },
        { BinaryData::krevo_noise2_6_wav, BinaryData::krevo_noise2_6_wavSize },
        { BinaryData::krevo_noise2_7_wav, BinaryData::krevo_noise2_7_wavSize },
        { BinaryData::krevo_noise2_8_wav, BinaryData::krevo_noise2_8_wavSize },
        { BinaryData::krevo_noise2_9_wav, BinaryData::krevo_noise2_9_wavSize },
        { BinaryData::krevo_noise2_10_wav, BinaryData::krevo_noise2_10_wavSize },
        { BinaryData::krevo_noise2_11_wav, BinaryData::krevo_noise2_11_wavSize },
        { BinaryData::krevo_noise2_12_wav, BinaryData::krevo_noise2_12_wavSize },
        { BinaryData::krevo_noise2_13_wav, BinaryData::krevo_noise2_13_wavSize },
        { BinaryData::krevo_noise2_14_wav, BinaryData::krevo_noise2_14_wavSize },
        { BinaryData::krevo_noise2_15_wav, BinaryData::krevo_noise2_15_wavSize }
        } };
        return table;
    }

    /** Announces a rate and no samples, so a sound built from it reads nothing and gets its data attached. */
    class EmptyReader final : public juce::AudioFormatReader
    {
    public:
        explicit EmptyReader (double rate) : juce::AudioFormatReader (nullptr, "Shared sample")
        {
            sampleRate = rate;
            numChannels = 1;
            bitsPerSample = 32;
            usesFloatingPointData = true;
            lengthInSamples = 0;
        }

        bool readSamples (int* const*, int, int, juce::int64, int) override { return false; }
    };

    SampleBanks::Sample decode (juce::WavAudioFormat& format, int slot)
    {
        SampleBanks::Sample sample;
        const auto& resource = resources()[static_cast<size_t> (slot)];
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (
            new juce::MemoryInputStream (resource.data, static_cast<size_t> (resource.size), false), true));

        if (reader == nullptr || ! (reader->sampleRate > 0.0) || reader->lengthInSamples <= 0)
            return sample;

        // the same rule a sound applies to its reader: at most ten seconds, at most two channels
        const auto limit = std::floor (SampleBanks::maxLengthSeconds * reader->sampleRate);
        sample.sampleRate = reader->sampleRate;
        sample.length = static_cast<int> (std::min (reader->lengthInSamples, static_cast<juce::int64> (limit)));

        const auto channels = static_cast<int> (std::min (2u, std::max (1u, reader->numChannels)));
        sample.data.setSize (channels, sample.length + 4);

        // the reader writes every sample, zeros after the recording included, so the memory is touched once
        if (! reader->read (&sample.data, 0, sample.length + 4, 0, true, true))
            sample.data.clear();

        return sample;
    }
} // namespace

SampleBanks::SampleBanks()
{
    // The slots are independent, and the first instance of a process waits for all of them: a few threads
    // share the work, each taking the next slot that nobody has taken yet.
    krevo::parallelFor (numSlots, maxDecodeHelpers, [this] (int slot)
    {
        juce::WavAudioFormat format;
        samples[static_cast<size_t> (slot)] = decode (format, slot);
    });
}

std::shared_ptr<const SampleBanks> SampleBanks::get()
{
    static std::mutex mutex;
    static std::weak_ptr<const SampleBanks> shared;

    const std::lock_guard<std::mutex> lock (mutex);

    if (auto banks = shared.lock())
        return banks;

    auto banks = std::make_shared<const SampleBanks>();
    shared = banks;
    return banks;
}

const char* SampleBanks::resourceData (int slot) noexcept
{
    return resources()[static_cast<size_t> (juce::jlimit (0, numSlots - 1, slot))].data;
}

int SampleBanks::resourceSize (int slot) noexcept
{
    return resources()[static_cast<size_t> (juce::jlimit (0, numSlots - 1, slot))].size;
}

QuintelleOrvane::ClapSound* SampleBanks::createSound (const juce::String& soundName, int slot, int rootNote) const
{
    const auto& source = sample (slot);
    EmptyReader reader (source.sampleRate);
    juce::BigInteger notes;
    notes.setBit (rootNote);

    auto* sound = new QuintelleOrvane::ClapSound (soundName, reader, notes, rootNote, 0.0001, 0.0001,
                                                  maxLengthSeconds);

    if (source.length > 0)
    {
        // the voices only read the data, so the sound may view the shared, immutable buffer
        sound->data.setDataToReferTo (const_cast<float* const*> (source.data.getArrayOfReadPointers()),
                                      source.data.getNumChannels(), source.data.getNumSamples());
        sound->length = source.length;
        sound->sourceSampleRate = source.sampleRate;
    }

    return sound;
}
} // namespace krevo
