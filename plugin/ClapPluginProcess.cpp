#include "plugin/ClapPlugin.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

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

bool isCoreEvent (const clap_event_header_t* header) noexcept
{
    return header != nullptr && header->size >= sizeof (clap_event_header_t)
           && header->space_id == CLAP_CORE_EVENT_SPACE_ID;
}

/** Events that act at their own sample outside the MIDI buffer, so the block is rendered in two around them. */
bool splitsBlock (const clap_event_header_t& header, bool chokesSplit) noexcept
{
    return header.type == CLAP_EVENT_PARAM_VALUE || header.type == CLAP_EVENT_TRANSPORT
           || (header.type == CLAP_EVENT_NOTE_CHOKE && chokesSplit) || isAllSoundOff (header);
}

/** The tempo of a transport `offsetSamples` after the sample it holds at, or 0 when it has none a clock can use. */
double tempoAt (const clap_event_transport_t& event, double offsetSamples) noexcept
{
    if ((event.flags & CLAP_TRANSPORT_HAS_TEMPO) == 0 || ! std::isfinite (event.tempo) || event.tempo <= 0.0)
        return 0.0;

    const auto increment = std::isfinite (event.tempo_inc) ? event.tempo_inc : 0.0;
    const auto tempo = event.tempo + increment * offsetSamples;
    return std::isfinite (tempo) && tempo > 0.0 ? tempo : 0.0;
}

/** The quarters a transport moves in its first `offsetSamples`, its tempo ramping by tempo_inc every sample. A ramp
    that would fall below 0 bpm stands still where it reaches 0. */
double quartersWithin (const clap_event_transport_t& event, double offsetSamples, double sampleRate) noexcept
{
    const auto startTempo = event.tempo;
    if ((event.flags & CLAP_TRANSPORT_HAS_TEMPO) == 0 || ! std::isfinite (startTempo) || startTempo <= 0.0)
        return offsetSamples * 2.0 / sampleRate; // without a tempo, the 120 bpm hosts assume

    const auto increment = std::isfinite (event.tempo_inc) ? event.tempo_inc : 0.0;
    const auto samples = increment < 0.0 ? std::min (offsetSamples, startTempo / -increment) : offsetSamples;
    // the area under a straight line of tempo: exact for a linear ramp
    return (startTempo + 0.5 * increment * samples) * samples / 60.0 / sampleRate;
}

/** How far a chunk may reach into a tempo ramp: the processor carries a chunk's first tempo through it, which moves
    its clock |tempo_inc| n^2 / (2 tempo) samples away from the host's positions after n samples. */
uint32_t rampChunkLimit (const clap_event_transport_t* event, uint32_t offsetSamples) noexcept
{
    constexpr auto noLimit = std::numeric_limits<uint32_t>::max();
    constexpr double maxDriftSamples = 0.25;
    constexpr double minRampChunk = 32.0; // a ramp so steep needs no finer grid than a step's shortest length

    if (event == nullptr || (event->flags & CLAP_TRANSPORT_IS_PLAYING) == 0 || ! std::isfinite (event->tempo_inc)
        || event->tempo_inc == 0.0)
        return noLimit;

    const auto tempo = tempoAt (*event, offsetSamples);
    if (tempo == 0.0)
        return noLimit;

    const auto samples = std::sqrt (2.0 * maxDriftSamples * tempo / std::abs (event->tempo_inc));
    return std::isfinite (samples) && samples < 1.0e9 ? static_cast<uint32_t> (std::max (minRampChunk, samples))
                                                      : noLimit;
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
    // Events act in the order the host lists them: one listed after a later one acts at that one's sample. So a
    // note-off listed after its note-on never comes before it, and however the host orders the list, each chunk
    // reads only its own events (and the one that ends it).
    uint32_t takenTime = 0;

    // Param and transport events split the block at their sample; notes and MIDI go into the chunk's buffer at
    // their offset. A chunk never exceeds what the processor was prepared for.
    for (;;)
    {
        auto end = std::min (frames, cursor + maxChunk);
        midi.clear();

        // First where the chunk ends: at the first splitting event after its start. Every event at that sample
        // goes to the next chunk, in whatever order the host lists them, so a note there is handed over once
        // (the synthesiser also takes events past the end of the range it renders) and after the parameter
        // values of its sample. A ramping tempo is followed chunk by chunk, so that the clock stays within a
        // fraction of a sample of it; the chunk's transport is known once the events at its start are read.
        const auto* chunkTransport = transport.present ? &transport.event : nullptr;
        auto rampLimited = false;
        const auto limitToRamp = [&]
        {
            if (std::exchange (rampLimited, true))
                return;

            const auto offset = chunkTransport == &transport.event ? cursor - std::min (cursor, transportOrigin) : 0u;
            end = std::min (end, cursor + std::min (maxChunk, rampChunkLimit (chunkTransport, offset)));
        };

        for (auto index = eventIndex, scanTime = takenTime; frames > 0 && index < eventCount; ++index)
        {
            const auto* header = in->get (in, index);

            if (! isCoreEvent (header))
                continue;

            const auto time = std::clamp (std::max (header->time, scanTime), cursor, frames - 1);
            scanTime = time;

            if (time > cursor)
                limitToRamp();

            if (time >= end)
                break;

            if (time == cursor && header->type == CLAP_EVENT_TRANSPORT
                && header->size >= sizeof (clap_event_transport_t))
                chunkTransport = reinterpret_cast<const clap_event_transport_t*> (header);

            if (time > cursor && splitsBlock (*header, chokeExtension != nullptr))
            {
                end = time;
                break;
            }
        }

        limitToRamp();

        while (eventIndex < eventCount)
        {
            const auto* header = in->get (in, eventIndex);

            if (! isCoreEvent (header))
            {
                ++eventIndex;
                continue;
            }

            // Late or out-of-order times are moved to the nearest sample still to come.
            const auto time = frames == 0 ? 0u : std::clamp (std::max (header->time, takenTime), cursor, frames - 1);

            if (frames > 0 && time >= end)
                break;

            takenTime = time;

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

        midi.finish();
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
        processor->processBlock (view, midi.events());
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
                addChannelMessage (0x90, firstChannel, note.key, midiVelocity, sampleOffset);
                return;
            }

            // A wildcard choke stops all sound; a wildcard note-off only releases.
            const auto choke = header.type == CLAP_EVENT_NOTE_CHOKE;

            for (int channel = firstChannel; channel <= lastChannel; ++channel)
            {
                if (note.key >= 0)
                    addChannelMessage (0x80, channel, note.key, 0, sampleOffset);
                else
                    addChannelMessage (0xb0, channel, choke ? 120 : 123, 0, sampleOffset);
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
            midi.add (event.data, length, sampleOffset);
            return;
        }

        case CLAP_EVENT_MIDI_SYSEX:
        {
            if (header.size < sizeof (clap_event_midi_sysex_t))
                return;

            const auto& event = reinterpret_cast<const clap_event_midi_sysex_t&> (header);

            if (event.port_index > 0 || event.buffer == nullptr || event.size < 2
                || event.size > ChunkMidiBuffer::maximumMessageBytes || event.buffer[0] != 0xf0
                || event.buffer[event.size - 1] != 0xf7)
                return;

            midi.add (event.buffer, static_cast<int> (event.size), sampleOffset);
            return;
        }

        default:
            return;
    }
}

void ClapPlugin::addChannelMessage (int status, int channel, int data1, int data2, int sampleOffset) noexcept
{
    const juce::uint8 message[] { static_cast<juce::uint8> (status | (channel - 1)), static_cast<juce::uint8> (data1),
                                  static_cast<juce::uint8> (data2) };
    midi.add (message, 3, sampleOffset);
}

//== juce::AudioPlayHead ============================================================================================
juce::Optional<juce::AudioPlayHead::PositionInfo> ClapPlugin::getPosition() const
{
    // No transport from the host: no position at all, so the processor falls back to its own defaults.
    if (! transport.present)
        return {};

    const auto& event = transport.event;
    const auto playing = (event.flags & CLAP_TRANSPORT_IS_PLAYING) != 0;
    const auto offsetSamples = playing ? static_cast<double> (transportOffsetSamples) : 0.0;
    const auto offsetSeconds = offsetSamples / sampleRate;
    // the tempo and position at the chunk's first sample, along the host's ramp
    const auto tempo = tempoAt (event, offsetSamples);

    PositionInfo info;
    info.setIsPlaying (playing);
    info.setIsRecording ((event.flags & CLAP_TRANSPORT_IS_RECORDING) != 0);
    info.setIsLooping ((event.flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0);

    if (tempo > 0.0)
        info.setBpm (tempo);

    if ((event.flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) != 0)
    {
        info.setPpqPosition (beatTimeToQuarters (event.song_pos_beats)
                             + quartersWithin (event, offsetSamples, sampleRate));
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
