#include "plugin/ClapPlugin.h"

#include "plugin/ClapExtensions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace krevo::clap
{
namespace
{
template <typename Extension>
const Extension* hostExtension (const clap_host_t& host, const char* id) noexcept
{
    return host.get_extension != nullptr ? static_cast<const Extension*> (host.get_extension (&host, id)) : nullptr;
}

constexpr double beatTimeToQuarters (clap_beattime time) noexcept
{
    return static_cast<double> (time) / static_cast<double> (CLAP_BEATTIME_FACTOR);
}

constexpr double secTimeToSeconds (clap_sectime time) noexcept
{
    return static_cast<double> (time) / static_cast<double> (CLAP_SECTIME_FACTOR);
}
} // namespace

ClapPlugin::ClapPlugin (const clap_host_t& hostToUse, const clap_plugin_descriptor_t& descriptor)
    : host (hostToUse)
{
    initialiseHandle (clapPlugin, *this, descriptor);
}

ClapPlugin::~ClapPlugin()
{
    // The editor, when it exists, goes first; then our registrations with the host; then the processor; the
    // framework shuts down last, and only when this was its last instance.
    if (messageLoop != nullptr)
        messageLoop->detach();

    if (processor != nullptr)
    {
        if (active)
            processor->releaseResources();

        processor->removeListener (this);
        processor->setPlayHead (nullptr);
        processor.reset();
    }

    messageLoop.reset();
    juceInitialiser.reset();
}

ClapPlugin* ClapPlugin::from (const clap_plugin_t* plugin) noexcept
{
    if (plugin == nullptr || plugin->plugin_data == nullptr)
        return nullptr;

    auto* self = static_cast<ClapPlugin*> (plugin->plugin_data);
    return self->handle() == plugin ? self : nullptr;
}

//== Lifecycle ======================================================================================================
bool ClapPlugin::init()
{
    if (processor != nullptr)
        return true;

    hostLog = hostExtension<clap_host_log_t> (host, CLAP_EXT_LOG);
    if (hostLog != nullptr && hostLog->log == nullptr)
        hostLog = nullptr;

    hostThreadCheck = hostExtension<clap_host_thread_check_t> (host, CLAP_EXT_THREAD_CHECK);
    if (hostThreadCheck != nullptr && (hostThreadCheck->is_main_thread == nullptr || hostThreadCheck->is_audio_thread == nullptr))
        hostThreadCheck = nullptr;

    hostParams = hostExtension<clap_host_params_t> (host, CLAP_EXT_PARAMS);
    if (hostParams != nullptr && (hostParams->rescan == nullptr || hostParams->request_flush == nullptr))
        hostParams = nullptr;

    hostLatency = hostExtension<clap_host_latency_t> (host, CLAP_EXT_LATENCY);
    if (hostLatency != nullptr && hostLatency->changed == nullptr)
        hostLatency = nullptr;

    checkThread (true, "init");

    // The framework is initialised per instance on the host's main thread; the count lives in the framework.
    juceInitialiser.emplace();

    processor.reset (createPluginFilter());
    if (processor == nullptr)
    {
        juceInitialiser.reset();
        return false;
    }

    processor->setRateAndBufferSizeDetails (sampleRate, 512);
    processor->setPlayHead (this);
    buildParamTable();
    processor->addListener (this);

    messageLoop = std::make_unique<ClapMessageLoop> (host);
    messageLoop->attach();
    return true;
}

bool ClapPlugin::activate (double newSampleRate, uint32_t minFrames, uint32_t maxFrames)
{
    checkThread (true, "activate");

    if (processor == nullptr || active || ! std::isfinite (newSampleRate) || newSampleRate < 1000.0
        || newSampleRate > 1.0e6 || maxFrames == 0 || minFrames > maxFrames)
        return false;

    sampleRate = newSampleRate;
    maxChunk = std::min (maxFrames, maximumInternalBlock);

    const auto channels = std::max ({ processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels(), 1 });
    scratch.setSize (channels, static_cast<int> (maxChunk), false, true, false);
    midi.ensureSize (32 * 1024);
    midi.clear();

    processor->setRateAndBufferSizeDetails (sampleRate, static_cast<int> (maxChunk));
    processor->prepareToPlay (sampleRate, static_cast<int> (maxChunk));
    active = true;
    return true;
}

void ClapPlugin::deactivate()
{
    checkThread (true, "deactivate");

    if (processor == nullptr || ! active)
        return;

    processor->releaseResources();
    active = false;
    processing = false;
}

bool ClapPlugin::startProcessing() noexcept
{
    checkThread (false, "start_processing");

    if (! active)
        return false;

    processing = true;
    return true;
}

void ClapPlugin::stopProcessing() noexcept
{
    checkThread (false, "stop_processing");
    processing = false;
}

void ClapPlugin::reset() noexcept
{
    if (processor != nullptr && active)
    {
        const juce::ScopedLock lock (processor->getCallbackLock());
        processor->reset();
    }
}

clap_process_status ClapPlugin::process (const clap_process_t& process) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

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

            const auto splits = header->type == CLAP_EVENT_PARAM_VALUE || header->type == CLAP_EVENT_TRANSPORT;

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
            else if (frames > 0)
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

            for (int channel = firstChannel; channel <= lastChannel; ++channel)
            {
                if (note.key >= 0)
                    midi.addEvent (juce::MidiMessage::noteOff (channel, note.key), sampleOffset);
                else
                    midi.addEvent (juce::MidiMessage::allNotesOff (channel), sampleOffset);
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

void ClapPlugin::onMainThread()
{
    checkThread (true, "on_main_thread");

    if (messageLoop != nullptr)
        messageLoop->onMainThread();

    const auto requests = mainThreadRequests.exchange (0);

    if (hostParams != nullptr && (requests & (rescanValues | rescanInfo)) != 0)
        hostParams->rescan (&host, (requests & rescanInfo) != 0 ? (CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT | CLAP_PARAM_RESCAN_INFO)
                                                                 : CLAP_PARAM_RESCAN_VALUES);

    if (hostLatency != nullptr && (requests & latencyChanged) != 0 && ! active)
        hostLatency->changed (&host);
}

const void* ClapPlugin::extension (const char* id) const noexcept
{
    return processor != nullptr ? findExtension (id) : nullptr;
}

//== audio-ports ====================================================================================================
uint32_t ClapPlugin::audioPortCount (bool isInput) const noexcept
{
    return processor != nullptr ? static_cast<uint32_t> (processor->getBusCount (isInput)) : 0u;
}

bool ClapPlugin::audioPortInfo (uint32_t index, bool isInput, clap_audio_port_info_t& info) const noexcept
{
    if (index >= audioPortCount (isInput))
        return false;

    const auto* bus = processor->getBus (isInput, static_cast<int> (index));
    if (bus == nullptr)
        return false;

    const auto channels = bus->getLastEnabledLayout().size() > 0 ? bus->getLastEnabledLayout().size()
                                                                  : bus->getDefaultLayout().size();
    info = {};
    info.id = index;
    bus->getName().copyToUTF8 (info.name, sizeof (info.name));
    info.flags = index == 0 ? static_cast<uint32_t> (CLAP_AUDIO_PORT_IS_MAIN) : 0u;
    info.channel_count = static_cast<uint32_t> (channels);
    info.port_type = channels == 2 ? CLAP_PORT_STEREO : (channels == 1 ? CLAP_PORT_MONO : nullptr);
    info.in_place_pair = CLAP_INVALID_ID;
    return true;
}

bool ClapPlugin::setAudioPortActive (bool isInput, uint32_t index, bool isActive, uint32_t sampleSize) noexcept
{
    checkThread (true, "audio_ports_activation.set_active");

    if (active || index >= audioPortCount (isInput) || (isActive && sampleSize != 0 && sampleSize != 32))
        return false;

    // Nothing to optimise: one output, always rendered, so the sequencer keeps time either way.
    return true;
}

//== note-ports =====================================================================================================
uint32_t ClapPlugin::notePortCount (bool isInput) const noexcept
{
    if (processor == nullptr)
        return 0;

    return (isInput ? processor->acceptsMidi() : processor->producesMidi()) ? 1u : 0u;
}

bool ClapPlugin::notePortInfo (uint32_t index, bool isInput, clap_note_port_info_t& info) const noexcept
{
    if (index >= notePortCount (isInput))
        return false;

    info = {};
    info.id = 0;
    info.supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
    info.preferred_dialect = CLAP_NOTE_DIALECT_MIDI;
    std::strncpy (info.name, isInput ? "MIDI In" : "MIDI Out", sizeof (info.name) - 1);
    return true;
}

//== render, latency, tail ==========================================================================================
bool ClapPlugin::setRenderMode (clap_plugin_render_mode mode) noexcept
{
    if (processor == nullptr || (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE))
        return false;

    processor->setNonRealtime (mode == CLAP_RENDER_OFFLINE);
    return true;
}

uint32_t ClapPlugin::latencySamples() const noexcept
{
    return processor != nullptr ? static_cast<uint32_t> (std::max (0, processor->getLatencySamples())) : 0u;
}

uint32_t ClapPlugin::tailSamples() const noexcept
{
    if (processor == nullptr)
        return 0;

    const auto seconds = processor->getTailLengthSeconds();

    if (std::isinf (seconds) && seconds > 0.0)
        return UINT32_MAX;

    if (! std::isfinite (seconds) || seconds <= 0.0)
        return 0;

    return static_cast<uint32_t> (std::min (seconds * sampleRate, static_cast<double> (UINT32_MAX - 1)));
}

//== timer-support, posix-fd-support ================================================================================
void ClapPlugin::onTimer (clap_id timerId)
{
    checkThread (true, "on_timer");

    if (messageLoop != nullptr)
        messageLoop->onTimer (timerId);
}

void ClapPlugin::onFd (int fd, clap_posix_fd_flags_t flags)
{
    checkThread (true, "on_fd");

    if (messageLoop != nullptr)
        messageLoop->onFd (fd, flags);
}

//== context-menu ===================================================================================================
bool ClapPlugin::populateContextMenu (const clap_context_menu_target_t& target, const clap_context_menu_builder_t&) noexcept
{
    // The plug-in adds no items of its own; a parameter target must still be one of ours.
    return target.kind == CLAP_CONTEXT_MENU_TARGET_KIND_GLOBAL
        || (target.kind == CLAP_CONTEXT_MENU_TARGET_KIND_PARAM && findParam (target.id) != nullptr);
}

bool ClapPlugin::performContextMenu (const clap_context_menu_target_t&, clap_id) noexcept
{
    return false;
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

//== Host services ==================================================================================================
void ClapPlugin::requestMainThread (uint32_t flag) noexcept
{
    mainThreadRequests.fetch_or (flag);

    if (host.request_callback != nullptr)
        host.request_callback (&host);
}

void ClapPlugin::checkThread (bool wantMain, const char* what) const noexcept
{
    if (hostThreadCheck == nullptr)
        return;

    const auto right = wantMain ? hostThreadCheck->is_main_thread (&host) : hostThreadCheck->is_audio_thread (&host);

    // Reported a limited number of times, so a host that always calls from the wrong thread cannot flood its log.
    if (! right && reportedThreadProblems.fetch_add (1) < maximumThreadReports)
    {
        // A fixed buffer: this may run on the audio thread.
        char message[160] {};
        std::snprintf (message, sizeof (message), "%s called from the wrong thread (wants the %s thread)", what,
                       wantMain ? "main" : "audio");
        logToHost (CLAP_LOG_HOST_MISBEHAVING, message);
    }
}

void ClapPlugin::logToHost (clap_log_severity severity, const char* message) const noexcept
{
    if (hostLog != nullptr)
        hostLog->log (&host, severity, message);
}
} // namespace krevo::clap
