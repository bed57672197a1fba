#include "plugin/ClapPlugin.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace krevo::clap
{
namespace
{
constexpr double beatTimeToQuarters (clap_beattime time) noexcept
{
    return static_cast<double> (time) / static_cast<double> (CLAP_BEATTIME_FACTOR);
}

constexpr double secTimeToSeconds (clap_sectime time) noexcept
{
    return static_cast<double> (time) / static_cast<double> (CLAP_SECTIME_FACTOR);
}

/** Marks the calling thread as the one inside process while it lives. */
class MarkedThread final
{
public:
    explicit MarkedThread (std::atomic<std::thread::id>& slotToMark) noexcept : slot (slotToMark)
    {
        slot.store (std::this_thread::get_id());
    }

    ~MarkedThread() { slot.store (std::thread::id()); }

    MarkedThread (const MarkedThread&) = delete;
    MarkedThread& operator= (const MarkedThread&) = delete;

private:
    std::atomic<std::thread::id>& slot;
};

/** MIDI All Sound Off (controller 120) of any channel: it silences at its own sample, so it ends a chunk. */
bool isAllSoundOff (const clap_event_header_t& header) noexcept
{
    if (header.type != CLAP_EVENT_MIDI || header.size < sizeof (clap_event_midi_t))
        return false;

    const auto& event = reinterpret_cast<const clap_event_midi_t&> (header);
    return (event.data[0] & 0xf0) == 0xb0 && event.data[1] == 120;
}
} // namespace

clap_process_status ClapPlugin::process (const clap_process_t& process) noexcept
{
    const juce::ScopedNoDenormals noDenormals;
    const MarkedThread inProcess (processThread);

    if (processor == nullptr || ! active)
        return CLAP_PROCESS_ERROR;

    checkThread (false, "process");

    deliverQueuedEvents (process.out_events);

    transport.present = process.transport != nullptr;
    if (transport.present)
        transport.event = *process.transport;

    transportOrigin = 0;

    const auto frames = process.frames_count;
    const auto* in = process.in_events;
    const auto eventCount = in != nullptr && in->size != nullptr && in->get != nullptr ? in->size (in) : 0u;
    uint32_t eventIndex = 0;
    uint32_t cursor = 0;

    // Param and transport events split the block at their sample; notes and MIDI go into the chunk's buffer at
    // their offset. A chunk never exceeds what the processor was prepared for.
    for (;;)
    {
        auto end = std::min (frames, cursor + maxChunk);
        midi.clear();

        while (eventIndex < eventCount)
        {
            const auto* header = in->get (in, eventIndex);

            if (header == nullptr || header->size < sizeof (clap_event_header_t) || header->space_id != CLAP_CORE_EVENT_SPACE_ID)
            {
                ++eventIndex;
                continue;
            }

            // Late or out-of-order times are moved to the nearest sample still to come.
            const auto time = frames == 0 ? 0u : std::clamp (header->time, cursor, frames - 1);

            if (frames > 0 && time >= end)
                break;

            const auto splits = header->type == CLAP_EVENT_PARAM_VALUE || header->type == CLAP_EVENT_TRANSPORT
                                || (header->type == CLAP_EVENT_NOTE_CHOKE && chokeExtension != nullptr)
                                || isAllSoundOff (*header);

            if (splits && time > cursor)
            {
                end = time;
                break;
            }

            if (header->type == CLAP_EVENT_TRANSPORT)
            {
                if (header->size >= sizeof (clap_event_transport_t))
                {
                    transport.present = true;
                    transport.event = *reinterpret_cast<const clap_event_transport_t*> (header);
                    transportOrigin = time;
                }
            }
            else if (header->type == CLAP_EVENT_PARAM_VALUE)
            {
                applyParamEvent (*header);
            }
            else if (frames > 0 && ! applyChoke (*header))
            {
                applyNoteOrMidiEvent (*header, static_cast<int> (time - cursor));
            }

            ++eventIndex;
        }

        if (frames == 0)
            break;

        renderChunk (process, cursor, end - cursor);
        cursor = end;

        if (cursor >= frames)
            break;
    }

    midi.clear();
    deliverQueuedEvents (process.out_events);
    return CLAP_PROCESS_CONTINUE;
}

void ClapPlugin::renderChunk (const clap_process_t& process, uint32_t start, uint32_t length) noexcept
{
    if (length == 0)
        return;

    auto* outputs = process.audio_outputs_count > 0 ? process.audio_outputs : nullptr;
    const auto hostChannels = outputs != nullptr && outputs->data32 != nullptr ? static_cast<int> (outputs->channel_count) : 0;
    // More channels than any layout of ours is a broken buffer description: render, but write nothing to it.
    auto hostChannelsValid = hostChannels > 0 && hostChannels <= 32;

    for (int channel = 0; hostChannelsValid && channel < hostChannels; ++channel)
        hostChannelsValid = outputs->data32[channel] != nullptr;

    const auto processorChannels = scratch.getNumChannels();
    const auto direct = hostChannelsValid && hostChannels == processorChannels && processor->getTotalNumInputChannels() == 0;
    const auto lengthInt = static_cast<int> (length);

    // Views onto existing memory: no allocation for up to the framework's preallocated channel count.
    juce::AudioBuffer<float> view = direct
        ? juce::AudioBuffer<float> (outputs->data32, hostChannels, static_cast<int> (start), lengthInt)
        : juce::AudioBuffer<float> (scratch.getArrayOfWritePointers(), processorChannels, 0, lengthInt);

    view.clear();
    transportOffsetSamples = start - std::min (start, transportOrigin);

    if (! processor->isSuspended())
    {
        const juce::ScopedLock lock (processor->getCallbackLock());
        processor->processBlock (view, midi);
    }

    if (! direct && hostChannelsValid)
    {
        for (int channel = 0; channel < hostChannels; ++channel)
        {
            auto* destination = outputs->data32[channel] + start;

            if (channel < processorChannels)
                std::memcpy (destination, view.getReadPointer (channel), sizeof (float) * length);
            else
                std::memset (destination, 0, sizeof (float) * length);
        }
    }

    if (outputs != nullptr)
        outputs->constant_mask = 0;
}

bool ClapPlugin::applyChoke (const clap_event_header_t& header) noexcept
{
    if (header.type != CLAP_EVENT_NOTE_CHOKE || chokeExtension == nullptr || ! processor->acceptsMidi())
        return false;

    // A choke this layer does not pass on is still taken: it must not turn into a note-off below.
    if (header.size < sizeof (clap_event_note_t))
        return true;

    const auto& note = reinterpret_cast<const clap_event_note_t&> (header);

    if (note.port_index > 0 || note.key < -1 || note.key > 127 || note.channel < -1 || note.channel > 15)
        return true;

    const juce::ScopedLock lock (processor->getCallbackLock());
    chokeExtension->chokeNotes (note.channel, note.key);
    return true;
}

void ClapPlugin::applyNoteOrMidiEvent (const clap_event_header_t& header, int sampleOffset) noexcept
{
    if (! processor->acceptsMidi())
        return;

    switch (header.type)
    {
        case CLAP_EVENT_NOTE_ON:
        case CLAP_EVENT_NOTE_OFF:
        case CLAP_EVENT_NOTE_CHOKE:
        {
            if (header.size < sizeof (clap_event_note_t))
                return;

            const auto& note = reinterpret_cast<const clap_event_note_t&> (header);

            if (note.port_index > 0 || note.key < -1 || note.key > 127 || note.channel < -1 || note.channel > 15)
                return;

            const auto firstChannel = note.channel < 0 ? 1 : note.channel + 1;
            const auto lastChannel = note.channel < 0 ? 16 : note.channel + 1;

            if (header.type == CLAP_EVENT_NOTE_ON)
            {
                if (note.key < 0)
                    return;

                const auto velocity = std::isfinite (note.velocity) ? std::clamp (note.velocity, 0.0, 1.0) : 1.0;
                // A note-on at velocity 0 would read as a note-off in MIDI; the quietest audible note instead.
                const auto midiVelocity = static_cast<juce::uint8> (std::clamp (static_cast<int> (std::lround (velocity * 127.0)), 1, 127));
                midi.addEvent (juce::MidiMessage::noteOn (firstChannel, note.key, midiVelocity), sampleOffset);
                return;
            }

            // A wildcard choke stops all sound; a wildcard note-off only releases.
            const auto choke = header.type == CLAP_EVENT_NOTE_CHOKE;

            for (int channel = firstChannel; channel <= lastChannel; ++channel)
            {
                if (note.key >= 0)
                    midi.addEvent (juce::MidiMessage::noteOff (channel, note.key), sampleOffset);
                else
                    midi.addEvent (choke ? juce::MidiMessage::allSoundOff (channel)
                                         : juce::MidiMessage::allNotesOff (channel),
                                   sampleOffset);
            }
            return;
        }

        case CLAP_EVENT_MIDI:
        {
            if (header.size < sizeof (clap_event_midi_t))
                return;

            const auto& event = reinterpret_cast<const clap_event_midi_t&> (header);
            const auto status = event.data[0];

            // Only complete channel messages: a stray data byte or a system message is not ours to guess at.
            if (event.port_index > 0 || status < 0x80 || status >= 0xf0 || event.data[1] > 127 || event.data[2] > 127)
                return;

            const auto length = juce::MidiMessage::getMessageLengthFromFirstByte (status);
            midi.addEvent (event.data, length, sampleOffset);
            return;
        }

        case CLAP_EVENT_MIDI_SYSEX:
        {
            if (header.size < sizeof (clap_event_midi_sysex_t))
                return;

            const auto& event = reinterpret_cast<const clap_event_midi_sysex_t&> (header);

            // Bounded so the preallocated MIDI buffer never has to grow on this thread.
            if (event.port_index > 0 || event.buffer == nullptr || event.size < 2 || event.size > 1024
                || event.buffer[0] != 0xf0 || event.buffer[event.size - 1] != 0xf7)
                return;

            midi.addEvent (event.buffer, static_cast<int> (event.size), sampleOffset);
            return;
        }

        default:
            return;
    }
}


//== juce::AudioPlayHead ============================================================================================
juce::Optional<juce::AudioPlayHead::PositionInfo> ClapPlugin::getPosition() const
{
    // No transport from the host: no position at all, so the processor falls back to its own defaults.
    if (! transport.present)
        return {};

    const auto& event = transport.event;
    const auto playing = (event.flags & CLAP_TRANSPORT_IS_PLAYING) != 0;
    const auto hasTempo = (event.flags & CLAP_TRANSPORT_HAS_TEMPO) != 0 && std::isfinite (event.tempo) && event.tempo > 0.0;
    const auto offsetSeconds = playing ? static_cast<double> (transportOffsetSamples) / sampleRate : 0.0;

    PositionInfo info;
    info.setIsPlaying (playing);
    info.setIsRecording ((event.flags & CLAP_TRANSPORT_IS_RECORDING) != 0);
    info.setIsLooping ((event.flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0);

    if (hasTempo)
        info.setBpm (event.tempo);

    if ((event.flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) != 0)
    {
        const auto quartersPerSecond = hasTempo ? event.tempo / 60.0 : 2.0;
        info.setPpqPosition (beatTimeToQuarters (event.song_pos_beats) + offsetSeconds * quartersPerSecond);
        info.setPpqPositionOfLastBarStart (beatTimeToQuarters (event.bar_start));
        info.setBarCount (event.bar_number);

        if ((event.flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0)
            info.setLoopPoints (juce::AudioPlayHead::LoopPoints { beatTimeToQuarters (event.loop_start_beats),
                                                                  beatTimeToQuarters (event.loop_end_beats) });
    }

    if ((event.flags & CLAP_TRANSPORT_HAS_SECONDS_TIMELINE) != 0)
    {
        const auto seconds = secTimeToSeconds (event.song_pos_seconds) + offsetSeconds;
        info.setTimeInSeconds (seconds);
        info.setTimeInSamples (static_cast<int64_t> (std::floor (seconds * sampleRate + 0.5)));
    }

    if ((event.flags & CLAP_TRANSPORT_HAS_TIME_SIGNATURE) != 0 && event.tsig_num > 0 && event.tsig_denom > 0)
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { event.tsig_num, event.tsig_denom });

    return info;
}

} // namespace krevo::clap
