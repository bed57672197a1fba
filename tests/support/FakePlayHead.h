#pragma once

#include "core/KrevoAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <initializer_list>

namespace krevo::test
{
/** A host transport the test sets by hand; without a position the processor sees no play head answer. */
class FakePlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};

        PositionInfo info;
        info.setIsPlaying (playing);
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        return info;
    }

    bool hasPosition = true;
    bool playing = false;
    double bpm = 120.0;
    double ppq = 0.0;
};

/** A MIDI event of a test block. */
struct Event
{
    int samplePosition;
    juce::MidiMessage message;
};

/** Runs one stereo block through the processor with the given events, advancing the fake transport. */
inline juce::AudioBuffer<float> renderBlock (KrevoAudioProcessor& processor, FakePlayHead& head, int numSamples,
                                             std::initializer_list<Event> events = {}, int numChannels = 2)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::MidiBuffer midi;

    for (const auto& event : events)
        midi.addEvent (event.message, event.samplePosition);

    processor.processBlock (buffer, midi);

    if (head.playing)
        head.ppq += numSamples / processor.sampleRate * head.bpm / 60.0;

    return buffer;
}
} // namespace krevo::test
