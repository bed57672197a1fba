#include "core/SampleBanks.h"

#include "skin/ParallelFor.h"
#include "engine/ClapSynth.h"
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

    SampleBanks::Sample decode (juce::WavAudioFormat& format, int slot)
    {
        SampleBanks::Sample sample;
        const auto resource = sampleWav (slot);
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (
            new juce::MemoryInputStream (resource.data, static_cast<size_t> (resource.size), false), true));

        if (reader == nullptr || ! (reader->sampleRate > 0.0) || reader->lengthInSamples <= 0)
            return sample;

        // what a sound reading this file itself would keep
        sample.sampleRate = reader->sampleRate;
        sample.length = QuintelleOrvane::ClapSound::lengthToKeep (reader->sampleRate, reader->lengthInSamples,
                                                                  SampleBanks::maxLengthSeconds);
        sample.data.setSize (QuintelleOrvane::ClapSound::channelsToKeep (reader->numChannels), sample.length + 4);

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
    return new QuintelleOrvane::ClapSound (soundName, source.data, source.length, source.sampleRate, rootNote);
}
} // namespace krevo
