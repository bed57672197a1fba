#pragma once

#include "engine/DrumKit.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace QuintelleOrvane
{
class ClapVoice;

/** One recorded variant of a drum: mono (at most stereo) sample data that answers a single trigger note.
    The voice shapes it with its own envelope, so attack, release and the note set are accepted and unused. */
class ClapSound final : public juce::SynthesiserSound
{
public:
    /** Reads at most maxLengthSeconds of the reader's audio (message thread). A reader without a rate or
        without samples gives a sound of length 0. */
    ClapSound (const juce::String& soundName, juce::AudioFormatReader& reader, const juce::BigInteger& notes,
               int rootMidiNote, double attackSeconds, double releaseSeconds, double maxLengthSeconds);

    /** A sound that plays sharedLength samples of sharedData, which it views without a copy: the data must
        stay unchanged and alive for as long as the sound exists, and hold sharedLength + 4 samples. */
    ClapSound (const juce::String& soundName, const juce::AudioBuffer<float>& sharedData, std::int32_t sharedLength,
               double sampleRate, int rootMidiNote);

    /** How many samples of a recording a sound keeps: at most maxLengthSeconds of it, 0 without a rate. */
    [[nodiscard]] static std::int32_t lengthToKeep (double sampleRate, juce::int64 lengthInSamples,
                                                    double maxLengthSeconds) noexcept;
    /** How many channels of a recording a sound keeps: one or two. */
    [[nodiscard]] static int channelsToKeep (unsigned int numChannels) noexcept
    {
        return static_cast<int> (std::min (2u, std::max (1u, numChannels)));
    }

    bool appliesToNote (int midiNoteNumber) override { return midiNoteNumber == rootNote.load (std::memory_order_relaxed); }
    bool appliesToChannel (int) override { return true; }

    const juce::String name;
    juce::AudioBuffer<float> data;         // length + 4 samples, so interpolation may read one past the end
    double sourceSampleRate = 0.0;
    std::int32_t length = 0;
    std::atomic<std::int32_t> rootNote { 60 };   // any thread: the note mapping re-roots sounds while audio runs

    JUCE_LEAK_DETECTOR (ClapSound)
};

/** One drum track: 16 voices and 15 sample variants, played in turn (round robin), one per note-on. */
class ClapSynth final : public juce::Synthesiser
{
public:
    ClapSynth() = default;

    /** Starts the next variant in turn when it answers the note; every note-on moves the turn on. */
    void noteOn (int midiChannel, int midiNoteNumber, float velocity) override;

    [[nodiscard]] int getRoundRobin() const noexcept { return roundRobin; }

    /** JUCE's render: the range split at each event, into sub-blocks of at least 32 samples after the first, and the
        events past the range taken after it (once each). A message longer than three bytes (system exclusive) is
        passed over: the kit answers none, and the framework would copy it into newly allocated memory. Audio
        thread. */
    void renderNextBlock (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi, int startSample,
                          int numSamples);
    using juce::Synthesiser::renderNextBlock;

    /** Ends the voices of midiNoteNumber (every voice for -1) on any channel within ClapVoice::chokeSeconds, one-shot
        or not: a choke, or All Sound Off. Audio thread. */
    void chokeNotes (int midiNoteNumber) noexcept;

    static constexpr int numVariants = krevo::numVariants;

protected:
    void handleMidiEvent (const juce::MidiMessage& message) override;

    /** JUCE's stealing choice (oldest voice of the same note, else the oldest released one, else the oldest without
        a key down, else the oldest unprotected one, sparing the lowest and highest held notes), found without the
        temporary list JUCE allocates on every steal. */
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel,
                                              int midiNoteNumber) const override;

    /** Renders runs of neighbouring voices whose level falls side by side (VoiceLanes), the others one by one. */
    void renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;
    using juce::Synthesiser::renderVoices;

private:
    /** Casts each voice to ClapVoice (nullptr if it is another kind) once, and again only when it is replaced. */
    void refreshVoiceCasts() noexcept;

    static constexpr int maxCachedVoices = 32;

    int roundRobin = 0;   // audio thread, under the synthesiser's lock
    std::array<juce::SynthesiserVoice*, maxCachedVoices> cachedVoices {};   // audio thread, under the lock
    std::array<ClapVoice*, maxCachedVoices> cachedClapVoices {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClapSynth)
};
} // namespace QuintelleOrvane
