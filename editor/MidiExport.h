#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class KrevoAudioProcessor;

namespace orvane
{
class GlobalSettings;
}

namespace krevo
{
/** One step of the pattern lasts this many ticks in an exported MIDI file, whatever the rate. */
inline constexpr int midiTicksPerStep = 96;

/** Ticks per quarter note that make one step of the rate (index 0 BAR .. 5 1/32) last midiTicksPerStep ticks;
    midiTicksPerStep for a combination the clock has no step length for (BAR with triplets, unknown rates). */
[[nodiscard]] int midiTicksPerQuarterFor (int rate, bool triplet) noexcept;

/** The pattern's steps up to the step count as one track: for each set step, a note-on of the track's note at
    velocity 127 on channel 1 and its note-off (velocity 0) a step later; offs before ons at a step boundary. */
[[nodiscard]] juce::MidiFile createPatternMidiFile (const KrevoAudioProcessor& processor);

/** The file the pattern is exported to: "Krevo.mid" in the temp folder. */
[[nodiscard]] juce::File midiExportFile (const orvane::GlobalSettings& settings);

/** Switches the instrument's sequencer off and writes the pattern as a format-1 MIDI file to
    midiExportFile (processor.globalSettings), through a temporary sibling renamed into place, so the file is
    always whole. A failed write leaves no file there and says why. Message thread. */
[[nodiscard]] juce::Result exportMidiFile (KrevoAudioProcessor& processor);
} // namespace krevo
