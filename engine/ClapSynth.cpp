/*
 * Turns MIDI into drum voices for one track: each note-on takes the next sample variant in turn
 * and retriggers the note, voices are stolen by JUCE's rules without allocating, and ClapVoices
 * that need no per-sample checks are rendered several at once through VoiceLanes. renderNextBlock
 * holds the synthesiser's lock, splits the range at events and sends each event through
 * handleMidiEvent to noteOn, noteOff, chokeNotes or the controller handlers. renderVoices relies
 * on refreshVoiceCasts having matched its cached casts to the current voices, which it does only
 * for up to 32 voices.
 */
#include "engine/ClapSynth.h"

#include "engine/ClapVoice.h"
#include "engine/VoiceLanes.h"

#include <algorithm>
#include <cmath>

namespace QuintelleOrvane
{
ClapSound::ClapSound (const juce::String& soundName, juce::AudioFormatReader& reader, const juce::BigInteger&,
                      int rootMidiNote, double, double, double maxLengthSeconds)
    : name (soundName), sourceSampleRate (reader.sampleRate), rootNote (rootMidiNote)
{
    // A rate that is NaN, zero or negative, or an empty reader, leaves the sound with length 0 and
    // no channels.
    if (! (sourceSampleRate > 0.0) || reader.lengthInSamples <= 0)
        return;

    length = lengthToKeep (sourceSampleRate, reader.lengthInSamples, maxLengthSeconds);
    data.setSize (channelsToKeep (reader.numChannels), length + 4);
    // Cleared first, so the 4 samples of margin past length, and any the reader does not reach,
    // stay zero.
    data.clear();
    reader.read (&data, 0, length + 4, 0, true, true);
}

ClapSound::ClapSound (const juce::String& soundName, const juce::AudioBuffer<float>& sharedData,
                      std::int32_t sharedLength, double sampleRate, int rootMidiNote)
    : name (soundName), sourceSampleRate (sampleRate), rootNote (rootMidiNote)
{
    // A zero or negative length leaves the sound empty and does not view the buffer.
    if (sharedLength <= 0)
        return;

    // the voices only read the data, so the sound may view the shared buffer
    data.setDataToReferTo (const_cast<float* const*> (sharedData.getArrayOfReadPointers()), sharedData.getNumChannels(),
                           sharedData.getNumSamples());
    // The length is taken as given; the caller's buffer must hold it plus the 4 samples of margin.
    length = sharedLength;
}

std::int32_t ClapSound::lengthToKeep (double sampleRate, juce::int64 lengthInSamples, double maxLengthSeconds) noexcept
{
    if (! (sampleRate > 0.0) || lengthInSamples <= 0)
        return 0;

    // bounded before the cast: a damaged header or a NaN maximum must not overflow the length
    const auto maxSamples = std::floor (maxLengthSeconds * sampleRate);
    const auto limit = std::isfinite (maxSamples) ? std::clamp (maxSamples, 0.0, 1.0e9) : 0.0;
    // Example: 2 seconds at 44100 Hz allow 88200 samples, so a 300000-sample file keeps 88200 and
    // a 1000-sample file keeps 1000; the 1e9 cap fits an int32.
    return static_cast<std::int32_t> (std::min (lengthInSamples, static_cast<juce::int64> (limit)));
}

void ClapSynth::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    const juce::ScopedLock sl (lock);

    const auto numSounds = sounds.size();
    // With no sounds the turn does not move on.
    if (numSounds == 0)
        return;

    // the modulo keeps lists of 2..14 sounds in range; with the usual 15 it changes nothing
    auto* sound = sounds.getUnchecked (numSounds == 1 ? 0 : roundRobin % numSounds).get();

    if (sound->appliesToNote (midiNoteNumber) && sound->appliesToChannel (midiChannel))
    {
        for (auto i = voices.size(); --i >= 0;)
        {
            auto* voice = voices.getUnchecked (i);
            if (voice->getCurrentlyPlayingNote() == midiNoteNumber && voice->isPlayingChannel (midiChannel))
                stopVoice (voice, 1.0f, true);
        }

        startVoice (findFreeVoice (sound, midiChannel, midiNoteNumber, true), sound, midiChannel, midiNoteNumber,
                    velocity);
    }

    // The turn moves on even when the chosen variant did not answer the note, and wraps after
    // numVariants - 1 whatever the number of sounds.
    roundRobin = roundRobin < numVariants - 1 ? roundRobin + 1 : 0;
}

juce::SynthesiserVoice* ClapSynth::findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int,
                                                    int midiNoteNumber) const
{
    // the notes to protect: lowest and highest sounding, unless released
    juce::SynthesiserVoice* low = nullptr;
    juce::SynthesiserVoice* top = nullptr;

    for (auto* voice : voices)
    {
        if (! voice->canPlaySound (soundToPlay) || voice->isPlayingButReleased())
            continue;

        const auto note = voice->getCurrentlyPlayingNote();
        if (low == nullptr || note < low->getCurrentlyPlayingNote())
            low = voice;
        if (top == nullptr || note > top->getCurrentlyPlayingNote())
            top = voice;
    }

    // With a single held voice it is protected once, and stays the last choice.
    if (top == low)
        top = nullptr;

    // one scan per rule for its oldest match gives what JUCE's first match in a list sorted by age gives
    const auto oldestWhere = [&] (auto&& accepts) -> juce::SynthesiserVoice*
    {
        juce::SynthesiserVoice* oldest = nullptr;
        for (auto* voice : voices)
            if (voice->canPlaySound (soundToPlay) && accepts (voice)
                && (oldest == nullptr || voice->wasStartedBefore (*oldest)))
                oldest = voice;
        // Started times are compared strictly, so among equally old voices the earlier one in the
        // list wins.
        return oldest;
    };
    const auto unprotected = [&] (const juce::SynthesiserVoice* voice) { return voice != low && voice != top; };

    if (auto* voice = oldestWhere ([&] (auto* v) { return v->getCurrentlyPlayingNote() == midiNoteNumber; }))
        return voice;
    if (auto* voice = oldestWhere ([&] (auto* v) { return unprotected (v) && v->isPlayingButReleased(); }))
        return voice;
    if (auto* voice = oldestWhere ([&] (auto* v) { return unprotected (v) && ! v->isKeyDown(); }))
        return voice;
    if (auto* voice = oldestWhere (unprotected))
        return voice;

    // Reached only when every playable voice is the lowest or highest held note; the highest goes
    // first, and nullptr comes back when no voice can play the sound.
    return top != nullptr ? top : low;
}

void ClapSynth::refreshVoiceCasts() noexcept
{
    // Only called with at most maxCachedVoices voices, so every index fits the arrays; slots past
    // the current size are never read.
    for (int i = 0; i < voices.size(); ++i)
    {
        auto* voice = voices.getUnchecked (i);
        if (cachedVoices[static_cast<size_t> (i)] != voice)
        {
            cachedVoices[static_cast<size_t> (i)] = voice;
            cachedClapVoices[static_cast<size_t> (i)] = dynamic_cast<ClapVoice*> (voice);
        }
    }
}

void ClapSynth::renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // More voices than cache slots: JUCE's render, one voice at a time.
    if (voices.size() > maxCachedVoices)
    {
        juce::Synthesiser::renderVoices (buffer, startSample, numSamples);
        return;
    }

    refreshVoiceCasts();

    // However a voice is rendered, the voices add into each sample one after another in voice order, so every sum
    // rounds exactly as when each voice renders on its own. Idle voices add nothing and may come in between.
    constexpr int minimumRun = 8;   // below this, setting up the lanes costs more than it saves
    std::array<ClapVoice*, VoiceLanes::width> lanes {};
    int numLanes = 0;
    int lanesFree = 0;

    const auto renderLanes = [&]
    {
        if (numLanes == 1)
            lanes[0]->renderBegunBlock (buffer, startSample, numSamples);
        else if (numLanes > 1)
            VoiceLanes::render (lanes.data(), numLanes, lanesFree, buffer, startSample, numSamples);

        numLanes = 0;
    };

    for (int i = 0; i < voices.size(); ++i)
    {
        auto* voice = cachedClapVoices[static_cast<size_t> (i)];
        if (voice == nullptr)
        {
            renderLanes();
            voices.getUnchecked (i)->renderNextBlock (buffer, startSample, numSamples);
            continue;
        }

        // Every ClapVoice begins its block here, since both renderBegunBlock and the lanes expect
        // a begun block.
        voice->beginBlock();

        if (voice->getCurrentlyPlayingNote() < 0)
        {
            voice->finishIdleBlock();
            continue;
        }

        const auto free = voice->samplesFreeOfChecks (buffer.getNumChannels());
        // samplesFreeOfChecks gives 0 unless the output is stereo, the envelope falls and both
        // ramps have settled; a voice with 5 free samples is rendered alone after the collected
        // lanes.
        if (free < minimumRun)
        {
            renderLanes();
            voice->renderBegunBlock (buffer, startSample, numSamples);
            continue;
        }

        // The lanes share the smallest run: voices free for 500, 120 and 900 samples give 120.
        lanesFree = numLanes == 0 ? free : std::min (lanesFree, free);
        lanes[static_cast<size_t> (numLanes++)] = voice;
        if (numLanes == VoiceLanes::width)
            renderLanes();
    }

    renderLanes();
}

void ClapSynth::chokeNotes (int midiNoteNumber) noexcept
{
    const juce::ScopedLock sl (lock);

    for (auto* voice : voices)
        if (voice->isVoiceActive() && (midiNoteNumber < 0 || voice->getCurrentlyPlayingNote() == midiNoteNumber))
            voice->stopNote (1.0f, false);
}

void ClapSynth::renderNextBlock (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi, int startSample,
                                 int numSamples)
{
    constexpr int minimumSubBlock = 32; // the framework's default, which the kit keeps
    const auto rendersAudio = output.getNumChannels() > 0;
    const auto handle = [this] (const juce::MidiMessageMetadata& event)
    {
        if (event.numBytes <= 3)
            handleMidiEvent (event.getMessage());
    };

    // The first event at or after startSample.
    auto event = midi.findNextSamplePosition (startSample);
    auto firstEvent = true;
    const juce::ScopedLock sl (lock);

    for (; numSamples > 0 && event != midi.cend(); ++event)
    {
        const auto metadata = *event;
        const auto samplesToEvent = metadata.samplePosition - startSample;

        // Events at or past the end of the range are left for after the audio.
        if (samplesToEvent >= numSamples)
            break;

        // The first split needs only one sample, later ones 32: with events at offsets 10, 50 and
        // 60, blocks of 10 and 40 samples are rendered and the event at 60 takes effect at 50.
        if (samplesToEvent >= (firstEvent ? 1 : minimumSubBlock))
        {
            firstEvent = false;

            if (rendersAudio)
                renderVoices (output, startSample, samplesToEvent);

            startSample += samplesToEvent;
            numSamples -= samplesToEvent;
        }

        handle (metadata);
    }

    if (numSamples > 0 && rendersAudio)
        renderVoices (output, startSample, numSamples);

    // These events take effect from the next render on.
    std::for_each (event, midi.cend(), handle);
}

void ClapSynth::handleMidiEvent (const juce::MidiMessage& message)
{
    const auto channel = message.getChannel();

    // In JUCE a note-on with velocity 0 is not a note-on but a note-off, so it reaches noteOff.
    if (message.isNoteOn())
        noteOn (channel, message.getNoteNumber(), message.getFloatVelocity());
    else if (message.isNoteOff())
        noteOff (channel, message.getNoteNumber(), message.getFloatVelocity(), true);
    else if (message.isAllSoundOff())
        chokeNotes (-1); // the kit answers every channel alike
    else if (message.isAllNotesOff())
        allNotesOff (channel, true);
    else if (message.isPitchWheel())
        return;   // drums have no pitch bend
    else if (message.isAftertouch())
        handleAftertouch (channel, message.getNoteNumber(), message.getAfterTouchValue());
    else if (message.isController())
        handleController (channel, message.getControllerNumber(), message.getControllerValue());
}
} // namespace QuintelleOrvane
