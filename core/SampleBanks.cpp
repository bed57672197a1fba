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
        const auto resource = sampleWav (slot);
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
    return sampleWav (juce::jlimit (0, numSlots - 1, slot)).data;
}

int SampleBanks::resourceSize (int slot) noexcept
{
    return sampleWav (juce::jlimit (0, numSlots - 1, slot)).size;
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
