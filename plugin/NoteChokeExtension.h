#pragma once

namespace krevo::clap
{
/** A processor may implement this beside juce::AudioProcessor to end voices at once when the host chokes them (a
    closed hi-hat ending an open one, or every voice when the user stops all sound). MIDI has no such message and a
    note-off lets one-shot voices ring on, so the CLAP layer calls this instead, at the choke's sample. Processors
    without it get a note-off for a key and All Sound Off for a wildcard. */
class NoteChokeExtension
{
public:
    virtual ~NoteChokeExtension() = default;

    /** Audio thread, between two processBlock calls, under the callback lock: silences, within a few
        milliseconds, the voices of key (0..127, or -1 for every key) on channel (0..15, or -1 for every one). */
    virtual void chokeNotes (int channel, int key) noexcept = 0;
};
} // namespace krevo::clap
