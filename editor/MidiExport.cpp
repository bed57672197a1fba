#include "editor/MidiExport.h"

#include "core/KrevoAudioProcessor.h"

namespace
{
constexpr int midiChannel = 1;
constexpr juce::uint8 noteOnVelocity = 127;
} // namespace

namespace krevo
{
int midiTicksPerQuarterFor (int rate, bool triplet) noexcept
{
    // The clock's own step lengths, so the file plays what the sequencer plays.
    const auto stepBars = KrevoAudioProcessor::stepFractionFor (rate, triplet);

    if (! stepBars.has_value())
        return midiTicksPerStep;

    return juce::roundToInt (midiTicksPerStep / (*stepBars * 4.0));
}

juce::MidiFile createPatternMidiFile (const KrevoAudioProcessor& processor)
{
    const auto& clock = processor.arpeggiator;
    const int numSteps = clock.numSteps;
    juce::MidiMessageSequence track;

    for (int step = 0; step < numSteps; ++step)
    {
        for (int t = 0; t < KrevoAudioProcessor::numTracks; ++t)
        {
            if (! clock.steps[t][step])
                continue;

            const auto note = juce::jlimit (0, 127, processor.triggerNotes[static_cast<size_t> (t)]);

            // Events at the same tick keep the order they were added in, so a step's note-offs come before
            // the next step's note-ons.
            track.addEvent (juce::MidiMessage::noteOn (midiChannel, note, noteOnVelocity), midiTicksPerStep * step);
            track.addEvent (juce::MidiMessage::noteOff (midiChannel, note, static_cast<juce::uint8> (0)),
                            midiTicksPerStep * (step + 1));
        }
    }

    juce::MidiFile file;
    file.setTicksPerQuarterNote (midiTicksPerQuarterFor (processor.currentRate, processor.stepperTriplet));
    file.addTrack (track);
    return file;
}

juce::File midiExportFile (const orvane::GlobalSettings& settings)
{
    return settings.getTempFolder().getChildFile ("Krevo.mid");
}

juce::Result exportMidiFile (KrevoAudioProcessor& processor)
{
    // Dragging the pattern out switches its own playback off, so the host's copy does not double it.
    if (processor.sequencerPower.exchange (false))
        processor.reportStateEdit();

    const auto target = midiExportFile (processor.globalSettings);
    const auto midi = createPatternMidiFile (processor);
    const auto failure = juce::Result::fail (TRANS ("The MIDI file could not be written to") + " "
                                             + target.getFullPathName());

    juce::MemoryOutputStream bytes;
    midi.writeTo (bytes, 1);

    // A drag must never carry a half-written file or the last pattern: the file appears whole or not at all.
    // The size is checked too, because a short write (a full disk) leaves the stream's status untouched.
    juce::TemporaryFile temporary (target);
    auto written = false;
    {
        juce::FileOutputStream out (temporary.getFile(), 16384);
        written = out.openedOk() && out.write (bytes.getData(), bytes.getDataSize());
        out.flush();
        written = written && out.getStatus().wasOk();
    }
    written = written && temporary.getFile().getSize() == static_cast<juce::int64> (bytes.getDataSize());

    if (! written || ! temporary.overwriteTargetFileWithTemporary())
    {
        target.deleteFile();
        return failure;
    }

    return juce::Result::ok();
}
} // namespace krevo
