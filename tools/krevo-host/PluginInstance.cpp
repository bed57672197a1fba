/*
 * Hosts a CLAP plug-in for testing: creates and initialises it through a library's factory,
 * answers its host callbacks, and records what it does (the events it sends, rescans, problems).
 * render activates the plug-in and runs processing on a worker thread that fills blocks of a
 * BlockQueue. Meanwhile the calling thread serves timers, descriptors, callback requests and
 * flushes, and hands the audio to a sink; afterwards the plug-in is deactivated. recordLock guards
 * the records the two threads share. render and setParams refuse to run while the plug-in is
 * active.
 */
#include "tools/krevo-host/PluginInstance.h"

#include "tools/krevo-host/BlockQueue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include <poll.h>

namespace krevo::host
{
namespace
{
// Gives null when there is no plug-in or no get_extension, so queries on an instance that failed
// to start return empty results.
template <typename Extension>
const Extension* pluginExtension (const clap_plugin_t* plugin, const char* id) noexcept
{
    return plugin != nullptr && plugin->get_extension != nullptr ? static_cast<const Extension*> (plugin->get_extension (plugin, id))
                                                                 : nullptr;
}

// CLAP's name fields are fixed arrays that need not be terminated, so strnlen stops at the array's
// size.
std::string fixedText (const char* text, size_t capacity)
{
    return std::string (text, strnlen (text, capacity));
}

/** The host's input event list: events of one block, already in time order. */
struct InputEvents
{
    // Points into event storage owned by the caller, which must stay in place for as long as the
    // plug-in reads the list.
    std::vector<const clap_event_header_t*> headers;

    static uint32_t size (const clap_input_events_t* list) noexcept
    {
        return static_cast<uint32_t> (static_cast<const InputEvents*> (list->ctx)->headers.size());
    }

    static const clap_event_header_t* get (const clap_input_events_t* list, uint32_t index) noexcept
    {
        const auto& headers = static_cast<const InputEvents*> (list->ctx)->headers;
        // An index out of range gives null instead of reading past the vector.
        return index < headers.size() ? headers[index] : nullptr;
    }
};

/** Storage for one event of any kind the host sends. */
union AnyEvent
{
    // Every member starts with the header, so header.time and header.type are valid whichever kind
    // is stored, and one vector can hold mixed kinds.
    clap_event_header_t header;
    clap_event_note_t note;
    clap_event_param_value_t param;
    clap_event_midi_t midi;
    clap_event_transport_t transport;
};

clap_event_param_value_t makeParamValue (clap_id id, double value, uint32_t time) noexcept
{
    clap_event_param_value_t event {};
    event.header = { sizeof (event), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    event.param_id = id;
    // The -1 fields are wildcards, so the value applies to the parameter as a whole rather than to
    // one note, port, channel or key.
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    return event;
}

clap_event_transport_t makeTransport (const TransportSettings& settings, double quarters, double seconds,
                                      double bpm) noexcept
{
    clap_event_transport_t event {};
    event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
    // Tempo, both timelines and the time signature are always reported, and the playing flag comes
    // from the settings passed in, which the caller sets per block or per frame.
    event.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE
                | CLAP_TRANSPORT_HAS_TIME_SIGNATURE | (settings.playing ? static_cast<uint32_t> (CLAP_TRANSPORT_IS_PLAYING) : 0u);
    // Positions are fixed-point: quarters times CLAP_BEATTIME_FACTOR, rounded to the nearest
    // integer.
    event.song_pos_beats = static_cast<clap_beattime> (std::llround (quarters * static_cast<double> (CLAP_BEATTIME_FACTOR)));
    event.song_pos_seconds = static_cast<clap_sectime> (std::llround (seconds * static_cast<double> (CLAP_SECTIME_FACTOR)));
    event.tempo = bpm;
    event.tempo_inc = settings.bpmPerFrame;
    if (settings.loopEndQuarters > settings.loopStartQuarters)
    {
        event.flags |= CLAP_TRANSPORT_IS_LOOP_ACTIVE;
        event.loop_start_beats = static_cast<clap_beattime> (
            std::llround (settings.loopStartQuarters * static_cast<double> (CLAP_BEATTIME_FACTOR)));
        event.loop_end_beats = static_cast<clap_beattime> (
            std::llround (settings.loopEndQuarters * static_cast<double> (CLAP_BEATTIME_FACTOR)));
    }
    // Bars assume 4/4. Example: quarters 9.5 gives bar 2, whose start is 8 quarters in beat time.
    const auto bar = std::floor (quarters / 4.0);
    event.bar_start = static_cast<clap_beattime> (std::llround (bar * 4.0 * static_cast<double> (CLAP_BEATTIME_FACTOR)));
    event.bar_number = static_cast<int32_t> (bar);
    event.tsig_num = 4;
    event.tsig_denom = 4;
    return event;
}
} // namespace

PluginInstance::PluginInstance (PluginLibrary& library, const std::string& pluginId, Options optionsToUse)
    : options (optionsToUse)
{
    // Filled before create_plugin because the plug-in keeps &host and may call back during init.
    host.clap_version = { KREVO_CLAP_VERSION_MAJOR, KREVO_CLAP_VERSION_MINOR, KREVO_CLAP_VERSION_REVISION };
    host.host_data = this;
    host.name = "krevo-host";
    host.vendor = "Krevo";
    host.url = "";
    host.version = "1.0";
    host.get_extension = hostGetExtension;
    host.request_restart = hostRequestRestart;
    host.request_process = hostRequestProcess;
    host.request_callback = hostRequestCallback;

    logExtension = { hostLog };
    threadCheckExtension = { hostIsMainThread, hostIsAudioThread };
    paramsExtension = { hostParamsRescan, hostParamsClear, hostParamsRequestFlush };
    timerExtension = { hostRegisterTimer, hostUnregisterTimer };
    fdExtension = { hostRegisterFd, hostModifyFd, hostUnregisterFd };
    stateExtension = { hostStateMarkDirty };
    latencyExtension = { hostLatencyChanged };
    tailExtension = { hostTailChanged };
    // One handler serves both request_show and request_hide.
    guiExtension = { hostGuiResizeHintsChanged, hostGuiRequestResize, hostGuiRequestShowOrHide, hostGuiRequestShowOrHide,
                     hostGuiClosed };
    // ctx is this, so outputTryPush can find the instance.
    outputEvents = { this, outputTryPush };

    const auto descriptors = library.descriptors();
    if (descriptors.empty())
    {
        lastError = "the factory offers no plug-in";
        return;
    }

    // An empty pluginId picks the factory's first descriptor.
    const auto id = pluginId.empty() ? std::string (descriptors.front()->id) : pluginId;
    const auto* created = library.factory()->create_plugin (library.factory(), &host, id.c_str());

    if (created == nullptr)
    {
        lastError = "the factory cannot create " + id;
        return;
    }

    // initialising lets checkRegistration report timer or descriptor registrations made inside
    // init.
    initialising = true;
    const auto initialised = created->init (created);
    initialising = false;

    if (! initialised)
    {
        lastError = id + ": init failed";
        // plugin stays null after a failed init, so every later call does nothing or reports
        // failure.
        created->destroy (created);
        return;
    }

    plugin = created;
    // Looked up only after init. checkRegistration reports a registration as unsupported when
    // these are null.
    fdSupportAfterInit = extension (CLAP_EXT_POSIX_FD_SUPPORT);
    timerSupportAfterInit = extension (CLAP_EXT_TIMER_SUPPORT);
}

PluginInstance::~PluginInstance()
{
    if (plugin == nullptr)
        return;

    // An active plug-in is deactivated before it is destroyed.
    if (active)
        plugin->deactivate (plugin);

    plugin->destroy (plugin);

    // A plug-in must take back every registration before it is destroyed.
    if (! timers.empty() || ! fds.empty())
        std::fprintf (stderr, "krevo-host: the plug-in left %zu timers and %zu descriptors registered\n", timers.size(), fds.size());
}

const void* PluginInstance::extension (const char* id) const noexcept
{
    return plugin != nullptr ? plugin->get_extension (plugin, id) : nullptr;
}

std::vector<AudioPortInfo> PluginInstance::audioPorts (bool input) const
{
    std::vector<AudioPortInfo> result;
    const auto* ports = pluginExtension<clap_plugin_audio_ports_t> (plugin, CLAP_EXT_AUDIO_PORTS);
    if (ports == nullptr)
        return result;

    // A port whose get fails is skipped, so positions in the result need not match the plug-in's
    // indices.
    const auto count = ports->count (plugin, input);
    for (uint32_t i = 0; i < count; ++i)
    {
        clap_audio_port_info_t info {};
        if (ports->get (plugin, i, input, &info))
            result.push_back ({ info.id, fixedText (info.name, sizeof (info.name)), info.port_type != nullptr ? info.port_type : "",
                                info.flags, info.channel_count });
    }

    return result;
}

std::vector<NotePortInfo> PluginInstance::notePorts (bool input) const
{
    std::vector<NotePortInfo> result;
    const auto* ports = pluginExtension<clap_plugin_note_ports_t> (plugin, CLAP_EXT_NOTE_PORTS);
    if (ports == nullptr)
        return result;

    const auto count = ports->count (plugin, input);
    for (uint32_t i = 0; i < count; ++i)
    {
        clap_note_port_info_t info {};
        if (ports->get (plugin, i, input, &info))
            result.push_back ({ info.id, info.supported_dialects, info.preferred_dialect, fixedText (info.name, sizeof (info.name)) });
    }

    return result;
}

std::vector<ParamInfo> PluginInstance::params() const
{
    std::vector<ParamInfo> result;
    const auto* params = pluginExtension<clap_plugin_params_t> (plugin, CLAP_EXT_PARAMS);
    if (params == nullptr)
        return result;

    const auto count = params->count (plugin);
    for (uint32_t i = 0; i < count; ++i)
    {
        clap_param_info_t info {};
        if (params->get_info (plugin, i, &info))
            result.push_back ({ info.id, info.flags, fixedText (info.name, sizeof (info.name)), fixedText (info.module, sizeof (info.module)),
                                info.min_value, info.max_value, info.default_value });
    }

    return result;
}

std::optional<double> PluginInstance::paramValue (clap_id id) const
{
    const auto* params = pluginExtension<clap_plugin_params_t> (plugin, CLAP_EXT_PARAMS);
    double value = 0.0;

    if (params == nullptr || ! params->get_value (plugin, id, &value))
        return std::nullopt;

    return value;
}

std::optional<std::string> PluginInstance::valueToText (clap_id id, double value, uint32_t capacity) const
{
    const auto* params = pluginExtension<clap_plugin_params_t> (plugin, CLAP_EXT_PARAMS);
    if (params == nullptr)
        return std::nullopt;

    // A guard byte pattern after the host's size shows any write beyond it.
    std::vector<char> buffer (static_cast<size_t> (capacity) + 16, '\x7f');

    // Only capacity is offered to the plug-in. Example: capacity 64 gives an 80-byte buffer, and
    // bytes 64 to 79 must still hold the guard pattern.
    if (! params->value_to_text (plugin, id, value, buffer.data(), capacity))
        return std::nullopt;

    for (size_t i = capacity; i < buffer.size(); ++i)
        if (buffer[i] != '\x7f')
            return std::string ("<wrote past the host's buffer>");

    // Text with no terminator within capacity, or a zero capacity, yields a marker text rather
    // than a read past the buffer.
    if (capacity == 0 || std::memchr (buffer.data(), 0, capacity) == nullptr)
        return std::string ("<not terminated>");

    return std::string (buffer.data());
}

std::optional<double> PluginInstance::textToValue (clap_id id, const std::string& text) const
{
    const auto* params = pluginExtension<clap_plugin_params_t> (plugin, CLAP_EXT_PARAMS);
    if (params == nullptr)
        return std::nullopt;

    // A plug-in that reports success without writing a value yields -1.
    auto value = -1.0;
    if (! params->text_to_value (plugin, id, text.c_str(), &value))
        return std::nullopt;

    return value;
}

uint32_t PluginInstance::latency() const
{
    const auto* latency = pluginExtension<clap_plugin_latency_t> (plugin, CLAP_EXT_LATENCY);
    return latency != nullptr ? latency->get (plugin) : 0u;
}

uint32_t PluginInstance::tail() const
{
    const auto* tail = pluginExtension<clap_plugin_tail_t> (plugin, CLAP_EXT_TAIL);
    return tail != nullptr ? tail->get (plugin) : 0u;
}

bool PluginInstance::saveState (std::vector<uint8_t>& data, size_t bytesPerCall)
{
    const auto* state = pluginExtension<clap_plugin_state_t> (plugin, CLAP_EXT_STATE);
    if (state == nullptr)
        return false;

    // Each write takes at most bytesPerCall bytes and returns how many it took, so a plug-in has
    // to loop on short writes. Zero is raised to 1.
    struct Sink
    {
        std::vector<uint8_t>* data;
        size_t bytesPerCall;
    } sink { &data, std::max<size_t> (1, bytesPerCall) };

    clap_ostream_t stream {};
    stream.ctx = &sink;
    stream.write = [] (const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t
    {
        auto& target = *static_cast<Sink*> (s->ctx);
        // Example: with bytesPerCall 3, a write of 10 bytes takes 3 and returns 3.
        const auto taken = static_cast<size_t> (std::min<uint64_t> (size, target.bytesPerCall));
        const auto* bytes = static_cast<const uint8_t*> (buffer);
        target.data->insert (target.data->end(), bytes, bytes + taken);
        return static_cast<int64_t> (taken);
    };

    // Cleared first, so data holds only what this save wrote.
    data.clear();
    return state->save (plugin, &stream);
}

bool PluginInstance::loadState (const std::vector<uint8_t>& data, size_t bytesPerCall)
{
    const auto* state = pluginExtension<clap_plugin_state_t> (plugin, CLAP_EXT_STATE);
    if (state == nullptr)
        return false;

    struct Source
    {
        const std::vector<uint8_t>* data;
        size_t position;
        size_t bytesPerCall;
    } source { &data, 0, std::max<size_t> (1, bytesPerCall) };

    clap_istream_t stream {};
    stream.ctx = &source;
    stream.read = [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t
    {
        auto& from = *static_cast<Source*> (s->ctx);
        const auto available = from.data->size() - from.position;
        // Returns the smallest of the request, the bytes left and bytesPerCall. At the end of the
        // data this is 0, which marks the end of the stream.
        const auto given = static_cast<size_t> (std::min<uint64_t> ({ size, static_cast<uint64_t> (available), from.bytesPerCall }));
        if (given > 0) // an empty state's data() may be null, which memcpy must not be given
            std::memcpy (buffer, from.data->data() + from.position, given);
        from.position += given;
        return static_cast<int64_t> (given);
    };

    // Lets the rescan and mark_dirty callbacks report that they came inside a load.
    loadingState = true;
    const auto loaded = state->load (plugin, &stream);
    loadingState = false;
    // Runs, without waiting, any callback or flush the plug-in asked for during the load.
    serviceMainThread (0);
    return loaded;
}

bool PluginInstance::setParams (const std::vector<std::pair<clap_id, double>>& values)
{
    const auto* params = pluginExtension<clap_plugin_params_t> (plugin, CLAP_EXT_PARAMS);
    // An active plug-in gets its changes through process, so this works only on an inactive one
    // that implements flush.
    if (params == nullptr || params->flush == nullptr || active)
        return false;

    std::vector<clap_event_param_value_t> storage;
    storage.reserve (values.size());

    for (const auto& [id, value] : values)
        storage.push_back (makeParamValue (id, value, 0));

    // Pointers are taken only after storage is complete, so no reallocation can move what they
    // point at.
    InputEvents list;
    for (const auto& event : storage)
        list.headers.push_back (&event.header);

    flushParams (*params, { &list, InputEvents::size, InputEvents::get });
    return true;
}

bool PluginInstance::render (const RenderSettings& settings, RenderedAudio& audio)
{
    audio.sampleRate = settings.sampleRate;
    // Sized up front. The sink copies each block at the running position, so a render that stops
    // early leaves zeros at the end.
    audio.left.assign (settings.frames, 0.0f);
    audio.right.assign (settings.frames, 0.0f);
    uint64_t position = 0;

    return render (settings, [&audio, &position] (const float* left, const float* right, uint32_t frames)
    {
        std::copy (left, left + frames, audio.left.begin() + static_cast<std::ptrdiff_t> (position));
        std::copy (right, right + frames, audio.right.begin() + static_cast<std::ptrdiff_t> (position));
        position += frames;
        return true;
    });
}

bool PluginInstance::render (const RenderSettings& settings, const AudioSink& sink)
{
    // Refuses when there is no plug-in, when it is already active, or when maxBlock is 0, which
    // the block-count division below also needs.
    if (plugin == nullptr || active || settings.maxBlock == 0)
        return false;

    // The render mode is set before activate.
    if (const auto* render = pluginExtension<clap_plugin_render_t> (plugin, CLAP_EXT_RENDER))
        render->set (plugin, settings.offline ? CLAP_RENDER_OFFLINE : CLAP_RENDER_REALTIME);

    // activating is what hostLatencyChanged checks.
    activating = true;
    const auto activated = plugin->activate (plugin, settings.sampleRate, 1, settings.maxBlock);
    activating = false;

    if (! activated)
    {
        lastError = "activate failed";
        return false;
    }

    active = true;

    auto sorted = settings.events;
    // stable_sort keeps events of the same frame in the order they were given.
    std::stable_sort (sorted.begin(), sorted.end(), [] (const HostEvent& a, const HostEvent& b) { return a.frame < b.frame; });

    // About five seconds at 48 kHz in flight: far more than the audio thread makes between two turns of the main
    // thread, and the same memory for a render of any length.
    const auto blockCount = std::clamp<uint32_t> ((1u << 18) / settings.maxBlock, 4, 4096);
    BlockQueue queue (settings.maxBlock, blockCount);
    // Poison is maxBlock NaNs long, or empty when poisoning is off.
    const std::vector<float> poison (settings.poisonOutputs ? settings.maxBlock : 0, std::numeric_limits<float>::quiet_NaN());

    // finished and sinkStopped cross threads, so they are atomic. succeeded is written on the
    // worker and read only after join.
    std::atomic<bool> finished { false }, sinkStopped { false };
    bool succeeded = true;

    std::thread audioWorker ([&]
    {
        // Lets hostIsAudioThread recognise this thread. It is reset to an empty id on every way
        // out.
        audioThread = std::this_thread::get_id();

        if (! plugin->start_processing (plugin))
        {
            succeeded = false;
            audioThread = std::thread::id {};
            finished = true;
            return;
        }

        float* channels[2] {};
        // Two channel pointers are rebound to each block's buffers. There are no audio inputs.
        clap_audio_buffer_t output { channels, nullptr, 2, 0, 0 };
        // a block holds at most every host event, its stop, and a relocation or a loop's wrap at each of its frames
        const auto transportEvents = settings.transport.relocations.size() + settings.maxBlock + 1;
        std::vector<AnyEvent> blockEvents;
        // Reserved so that filling a block's events does not allocate in the loop.
        blockEvents.reserve (sorted.size() + transportEvents);
        InputEvents list;
        list.headers.reserve (sorted.size() + transportEvents);
        const clap_input_events_t in { &list, InputEvents::size, InputEvents::get };

        {
            const std::lock_guard<std::mutex> lock (recordLock);
            // Reserved under the lock so that outputTryPush, called from process, seldom has to
            // grow the vector.
            events.reserve (events.size() + 4096);
        }

        uint64_t blockIndex = 0;
        TransportTimeline timeline (settings.transport, settings.sampleRate);
        size_t nextEvent = 0;
        size_t patternIndex = 0;
        uint64_t position = 0;
        int64_t steadyTime = 0;

        while (position < settings.frames)
        {
            // The pattern is cycled, and each size is then capped by maxBlock and the frames left.
            // Example: pattern {100, 7} gives 100, 7, 100 and so on.
            auto blockSize = settings.blockPattern.empty() ? settings.maxBlock : settings.blockPattern[patternIndex++ % settings.blockPattern.size()];
            blockSize = static_cast<uint32_t> (std::min<uint64_t> ({ blockSize, settings.maxBlock, settings.frames - position }));

            // a relocation or wrap at the block's first frame comes with the block's own transport
            while (timeline.nextJump() <= position)
                timeline.jump();

            const auto quarters = timeline.quartersAt (position);
            const auto seconds = timeline.secondsAt (position);
            const auto bpm = timeline.bpmAt (position);

            // After the loop above, jumpAt is past position. UINT64_MAX gives a huge difference
            // that never cuts. Without relocateByEvent, the block ends just before the jump so the
            // next block starts with it.
            if (const auto jumpAt = timeline.nextJump();
                jumpAt - position < blockSize && ! settings.transport.relocateByEvent)
                blockSize = static_cast<uint32_t> (jumpAt - position);

            auto blockTransport = settings.transport;
            // From stopFrame on, every block reports a stopped transport.
            blockTransport.playing = settings.transport.playing && position < settings.transport.stopFrame;
            // A stop strictly inside the block. Without stopByEvent the block is cut to end at
            // stopFrame, and the next block reports not playing.
            const auto stopsInBlock = blockTransport.playing && settings.transport.stopFrame - position < blockSize;
            if (stopsInBlock && ! settings.transport.stopByEvent)
                blockSize = static_cast<uint32_t> (settings.transport.stopFrame - position);

            // An offline render waits for the main thread to take the audio, as it would for a slow disk.
            auto* block = queue.beginWrite();
            // A full queue makes the worker wait. A refusing sink ends the wait and the render.
            while (block == nullptr && ! sinkStopped)
            {
                std::this_thread::sleep_for (std::chrono::microseconds (200));
                block = queue.beginWrite();
            }

            if (sinkStopped)
            {
                succeeded = false;
                break;
            }

            blockEvents.clear();
            list.headers.clear();

            // All events before the block's end are taken. Their time is their offset into the
            // block, clamped at 0.
            while (nextEvent < sorted.size() && sorted[nextEvent].frame < position + blockSize)
            {
                const auto& source = sorted[nextEvent++];
                AnyEvent event {};
                const auto time = static_cast<uint32_t> (source.frame > position ? source.frame - position : 0);

                switch (source.kind)
                {
                    case HostEvent::Kind::noteOn:
                    case HostEvent::Kind::noteOff:
                    case HostEvent::Kind::noteChoke:
                    {
                        const auto type = source.kind == HostEvent::Kind::noteOn    ? CLAP_EVENT_NOTE_ON
                                          : source.kind == HostEvent::Kind::noteOff ? CLAP_EVENT_NOTE_OFF
                                                                                    : CLAP_EVENT_NOTE_CHOKE;
                        // A choke with a negative key is a wildcard: port -1, with key and channel
                        // passed on as given.
                        const auto wildcard = source.kind == HostEvent::Kind::noteChoke && source.key < 0;
                        event.note.header = { sizeof (clap_event_note_t), time, CLAP_CORE_EVENT_SPACE_ID,
                                              static_cast<uint16_t> (type), 0 };
                        event.note.note_id = -1;
                        event.note.port_index = static_cast<int16_t> (wildcard ? -1 : 0);
                        event.note.channel = static_cast<int16_t> (source.channel);
                        event.note.key = static_cast<int16_t> (source.key);
                        event.note.velocity = source.velocity;
                        break;
                    }

                    case HostEvent::Kind::param:
                        event.param = makeParamValue (source.paramId, source.value, time);
                        break;

                    case HostEvent::Kind::midi:
                        event.midi.header = { sizeof (clap_event_midi_t), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0 };
                        event.midi.port_index = 0;
                        std::memcpy (event.midi.data, source.midi, 3);
                        break;
                }

                blockEvents.push_back (event);
            }

            // first among the events of its frame, as a stop or a jump comes before whatever the host plays there
            const auto addTransportEvent = [&] (uint64_t frame)
            {
                auto transport = blockTransport;
                // Playing is judged at the event's own frame, so an event at stopFrame reports not
                // playing.
                transport.playing = timeline.playingAt (frame);
                AnyEvent event {};
                event.transport = makeTransport (transport, timeline.quartersAt (frame), timeline.secondsAt (frame),
                                                 timeline.bpmAt (frame));
                event.header.time = static_cast<uint32_t> (frame - position);
                // Goes before the first event at the same or a later time, so it leads its frame
                // while earlier-frame events stay ahead of it.
                const auto at = std::find_if (blockEvents.begin(), blockEvents.end(),
                                              [&] (const AnyEvent& e) { return e.header.time >= event.header.time; });
                blockEvents.insert (at, event);
            };

            auto stopToSend = stopsInBlock && settings.transport.stopByEvent;
            // This runs only with relocateByEvent, since otherwise the block already ends before
            // the next jump. Each jump is taken first, so the event carries the position after it.
            for (auto jumpAt = timeline.nextJump(); jumpAt - position < blockSize; jumpAt = timeline.nextJump())
            {
                // A stop that comes before the jump is sent first, keeping the events in frame
                // order.
                if (stopToSend && settings.transport.stopFrame < jumpAt)
                {
                    addTransportEvent (settings.transport.stopFrame);
                    stopToSend = false;
                }

                timeline.jump();
                addTransportEvent (jumpAt);
            }

            if (stopToSend)
                addTransportEvent (settings.transport.stopFrame);

            // Headers are taken only now, because inserting transport events moves elements of
            // blockEvents.
            for (const auto& event : blockEvents)
                list.headers.push_back (&event.header);

            channels[0] = block->left;
            channels[1] = block->right;

            if (settings.poisonOutputs)
            {
                // Copied rather than filled: the library's copy is many times faster than a loop of single stores.
                std::copy_n (poison.data(), blockSize, block->left);
                std::copy_n (poison.data(), blockSize, block->right);
            }

            if (settings.beforeBlock)
                settings.beforeBlock (blockIndex);

            ++blockIndex;
            // Uses the position captured at the block's first frame, before any jump inside the
            // block advanced the timeline.
            const auto transport = makeTransport (blockTransport, quarters, seconds, bpm);
            clap_process_t process {};
            process.steady_time = steadyTime;
            process.frames_count = blockSize;
            // With present false, the plug-in gets no transport at all.
            process.transport = settings.transport.present ? &transport : nullptr;
            process.audio_inputs = nullptr;
            process.audio_inputs_count = 0;
            process.audio_outputs = &output;
            process.audio_outputs_count = 1;
            process.in_events = &in;
            process.out_events = &outputEvents;

            // An error ends the render as a failure and is recorded as a problem.
            if (plugin->process (plugin, &process) == CLAP_PROCESS_ERROR)
            {
                addProblem ("process returned an error at frame " + std::to_string (position));
                succeeded = false;
                break;
            }

            // A block of zero frames is not queued.
            if (blockSize > 0)
                queue.endWrite (blockSize);

            position += blockSize;
            steadyTime += blockSize;
        }

        if (settings.afterLastBlock)
            settings.afterLastBlock (blockIndex);

        // stop_processing is called on the same thread as start_processing and process.
        plugin->stop_processing (plugin);
        audioThread = std::thread::id {};
        finished = true;
    });

    const auto takeAudio = [&]
    {
        // Drains every block that is ready.
        while (const auto* block = queue.beginRead())
        {
            // After a refusal the rest is only taken off the queue, so the audio thread is never left waiting.
            if (! sinkStopped && ! sink (block->left, block->right, block->frames))
                sinkStopped = true;

            queue.endRead();
        }
    };

    // The main thread keeps serving the plug-in while audio runs, as a real host's would, and takes the audio.
    while (! finished)
    {
        // Waits up to 2 ms, in poll or a sleep, before taking audio again.
        serviceMainThread (2);
        takeAudio();
    }

    audioWorker.join();
    // Takes blocks written after the loop's last check of finished.
    takeAudio();
    // Deactivated on the main thread only once the worker has ended, then any requests left are
    // served.
    plugin->deactivate (plugin);
    active = false;
    serviceMainThread (0);

    if (sinkStopped)
    {
        lastError = "the rendered audio could not be taken";
        return false;
    }

    return succeeded;
}

void PluginInstance::pumpMainThread (int milliseconds)
{
    // Always serves at least once, each time waiting at most 5 ms. Example: 12 ms gives about
    // three turns, and a negative time gives one turn with no wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);

    do
        serviceMainThread (std::max (0, std::min (5, milliseconds)));
    while (std::chrono::steady_clock::now() < until);
}

void PluginInstance::serviceMainThread (int waitMs)
{
    if (plugin == nullptr)
        return;

    if (const auto* fdSupport = pluginExtension<clap_plugin_posix_fd_support_t> (plugin, CLAP_EXT_POSIX_FD_SUPPORT);
        fdSupport != nullptr && ! fds.empty())
    {
        // Only registered descriptors are polled, each for the directions it asked for. waitMs is
        // the poll timeout, so activity wakes the loop early.
        std::vector<pollfd> polled;
        for (const auto& fd : fds)
            polled.push_back ({ fd.fd, static_cast<short> (((fd.flags & CLAP_POSIX_FD_READ) != 0 ? POLLIN : 0)
                                                         | ((fd.flags & CLAP_POSIX_FD_WRITE) != 0 ? POLLOUT : 0)), 0 });

        if (poll (polled.data(), static_cast<nfds_t> (polled.size()), waitMs) > 0)
            for (const auto& entry : polled)
                if (entry.revents != 0)
                    fdSupport->on_fd (plugin, entry.fd, ((entry.revents & POLLIN) != 0 ? static_cast<uint32_t> (CLAP_POSIX_FD_READ) : 0u)
                                                          | ((entry.revents & POLLOUT) != 0 ? static_cast<uint32_t> (CLAP_POSIX_FD_WRITE) : 0u)
                                                          | ((entry.revents & (POLLERR | POLLHUP)) != 0 ? static_cast<uint32_t> (CLAP_POSIX_FD_ERROR) : 0u));
    }
    else if (waitMs > 0)
    {
        // With no descriptors to poll, the wait becomes a plain sleep.
        std::this_thread::sleep_for (std::chrono::milliseconds (waitMs));
    }

    if (const auto* timerSupport = pluginExtension<clap_plugin_timer_support_t> (plugin, CLAP_EXT_TIMER_SUPPORT))
    {
        const auto now = std::chrono::steady_clock::now();
        const auto due = timers;   // the plug-in may change its timers from the callback

        for (const auto& timer : due)
        {
            if (timer.due > now)
                continue;

            // The next due time is set from now before on_timer runs, so a late turn fires each
            // timer once instead of catching up.
            for (auto& registered : timers)
                if (registered.id == timer.id)
                    registered.due = now + std::chrono::milliseconds (timer.periodMs);

            timerSupport->on_timer (plugin, timer.id);
        }
    }

    // The flag is cleared before the call, so a request made inside on_main_thread is kept for the
    // next turn.
    if (callbackRequested.exchange (false))
        plugin->on_main_thread (plugin);

    flushIfRequested();
}

void PluginInstance::flushIfRequested()
{
    // While audio runs, process collects the plug-in's changes; only an inactive plug-in is flushed from here.
    if (active || ! flushRequested.exchange (false))
        return;

    if (const auto* params = pluginExtension<clap_plugin_params_t> (plugin, CLAP_EXT_PARAMS))
    {
        InputEvents none;
        // An empty input list: the flush only collects what the plug-in sends.
        flushParams (*params, { &none, InputEvents::size, InputEvents::get });
    }
}

void PluginInstance::flushParams (const clap_plugin_params_t& params, const clap_input_events_t& in)
{
    // Marks events pushed during the flush as fromFlush.
    deliveringFlush = true;
    params.flush (plugin, &in, &outputEvents);
    deliveringFlush = false;
}

std::vector<PluginEvent> PluginInstance::pluginEvents() const
{
    const std::lock_guard<std::mutex> lock (recordLock);
    // Copies the records under the lock so the caller's copy is consistent while audio runs.
    return events;
}

void PluginInstance::clearPluginEvents()
{
    const std::lock_guard<std::mutex> lock (recordLock);
    events.clear();
}

std::vector<clap_param_rescan_flags> PluginInstance::rescanFlags() const
{
    const std::lock_guard<std::mutex> lock (recordLock);
    return rescanFlagList;
}

std::vector<std::string> PluginInstance::problems() const
{
    const std::lock_guard<std::mutex> lock (recordLock);
    return problemList;
}

size_t PluginInstance::registeredFdCount() const
{
    // fds is read without the lock; the code that changes it checks for the main thread.
    return fds.size();
}

void PluginInstance::requireMainThread (const char* what) noexcept
{
    if (std::this_thread::get_id() != mainThread)
        addProblem (std::string (what) + " called from a thread other than the main thread");
}

void PluginInstance::checkRegistration (const char* what, const void* support, const char* extension) noexcept
{
    // Registration checks apply only in strict mode.
    if (! options.strict)
        return;

    if (initialising)
        addProblem (std::string (what) + " called inside init, before the host has looked up the plug-in's "
                    + extension);
    else if (support == nullptr)
        addProblem (std::string (what) + " called by a plug-in that offers no " + extension);
}

void PluginInstance::addProblem (std::string text) noexcept
{
    // This is noexcept, so an allocation failure drops the text instead of throwing.
    try
    {
        const std::lock_guard<std::mutex> lock (recordLock);
        problemList.push_back (std::move (text));
    }
    catch (...)
    {
    }
}

//== Host callbacks =================================================================================================
PluginInstance& PluginInstance::from (const clap_host_t* host) noexcept
{
    return *static_cast<PluginInstance*> (host->host_data);
}

const void* PluginInstance::hostGetExtension (const clap_host_t* host, const char* id) noexcept
{
    if (host == nullptr || id == nullptr)
        return nullptr;

    auto& self = from (host);
    const auto& o = self.options;

    // Each optional extension is offered only when its option is on, so a plug-in can be tried
    // against a host that lacks it. Latency, tail and gui are always offered.
    if (o.offerLog && std::strcmp (id, CLAP_EXT_LOG) == 0)                    return &self.logExtension;
    if (o.offerThreadCheck && std::strcmp (id, CLAP_EXT_THREAD_CHECK) == 0)   return &self.threadCheckExtension;
    if (o.offerParams && std::strcmp (id, CLAP_EXT_PARAMS) == 0)              return &self.paramsExtension;
    if (o.offerTimerSupport && std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0) return &self.timerExtension;
    if (o.offerPosixFdSupport && std::strcmp (id, CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &self.fdExtension;
    if (o.offerState && std::strcmp (id, CLAP_EXT_STATE) == 0)
        return &self.stateExtension;
    if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)                              return &self.latencyExtension;
    if (std::strcmp (id, CLAP_EXT_TAIL) == 0)                                 return &self.tailExtension;
    if (std::strcmp (id, CLAP_EXT_GUI) == 0)                                  return &self.guiExtension;
    return nullptr;
}

void PluginInstance::hostGuiResizeHintsChanged (const clap_host_t* host) noexcept
{
    from (host).requireMainThread ("gui.resize_hints_changed");
}

bool PluginInstance::hostGuiRequestResize (const clap_host_t* host, uint32_t width, uint32_t height) noexcept
{
    auto& self = from (host);
    self.requireMainThread ("gui.request_resize");

    try
    {
        // With no handler the request is refused. An exception becomes false, since the callback
        // is noexcept.
        return self.resizeHandler != nullptr && self.resizeHandler (width, height);
    }
    catch (...)
    {
        return false;
    }
}

bool PluginInstance::hostGuiRequestShowOrHide (const clap_host_t*) noexcept { return false; }   // floating only
void PluginInstance::hostGuiClosed (const clap_host_t*, bool) noexcept {}

void PluginInstance::hostRequestRestart (const clap_host_t* host) noexcept
{
    // Restart requests are only counted.
    ++from (host).restartRequests;
}
void PluginInstance::hostRequestProcess (const clap_host_t*) noexcept {}

void PluginInstance::hostRequestCallback (const clap_host_t* host) noexcept
{
    auto& self = from (host);

    // With answerCallbackRequests off, requests are dropped and on_main_thread is never called.
    if (self.options.answerCallbackRequests)
        self.callbackRequested = true;
}

void PluginInstance::hostLog (const clap_host_t* host, clap_log_severity severity, const char* message) noexcept
{
    auto& self = from (host);
    const std::string text = message != nullptr ? message : "";

    if (self.options.echoLog)
        std::fprintf (stderr, "plug-in log (%d): %s\n", static_cast<int> (severity), text.c_str());

    // Only misbehaviour and fatal messages are recorded as problems.
    if (severity == CLAP_LOG_HOST_MISBEHAVING || severity == CLAP_LOG_PLUGIN_MISBEHAVING || severity == CLAP_LOG_FATAL)
        self.addProblem ("plug-in reports: " + text);
}

bool PluginInstance::hostIsMainThread (const clap_host_t* host) noexcept
{
    return std::this_thread::get_id() == from (host).mainThread;
}

bool PluginInstance::hostIsAudioThread (const clap_host_t* host) noexcept
{
    // audioThread holds an empty id outside a render, so no thread matches it then.
    return std::this_thread::get_id() == from (host).audioThread.load();
}

void PluginInstance::hostParamsRescan (const clap_host_t* host, clap_param_rescan_flags flags) noexcept
{
    auto& self = from (host);
    self.requireMainThread ("params.rescan");
    ++self.rescans;

    // The host that asked for the load reads the values afterwards; some take a rescan in the middle of it as an
    // edit of every parameter whose value they have not read yet.
    if (self.options.strict && self.loadingState)
        self.addProblem ("params.rescan called inside state.load");

    try
    {
        const std::lock_guard<std::mutex> lock (self.recordLock);
        self.rescanFlagList.push_back (flags);
    }
    catch (...)
    {
    }
}

void PluginInstance::hostParamsClear (const clap_host_t* host, clap_id, clap_param_clear_flags) noexcept
{
    from (host).requireMainThread ("params.clear");
}

void PluginInstance::hostParamsRequestFlush (const clap_host_t* host) noexcept
{
    auto& self = from (host);

    // The standard forbids it from the audio thread: the plug-in is already inside process there.
    if (hostIsAudioThread (host))
        self.addProblem ("params.request_flush called from the audio thread");

    // The flush happens on a later main-thread turn, and only while the plug-in is inactive.
    self.flushRequested = true;
    ++self.flushRequests;
}

bool PluginInstance::hostRegisterTimer (const clap_host_t* host, uint32_t periodMs, clap_id* timerId) noexcept
{
    auto& self = from (host);
    self.requireMainThread ("timer_support.register_timer");
    self.checkRegistration ("timer_support.register_timer", self.timerSupportAfterInit, CLAP_EXT_TIMER_SUPPORT);

    // The thread and registration checks are reported even when timerId is null.
    if (timerId == nullptr)
        return false;

    try
    {
        const auto id = self.nextTimerId++;
        // The period is at least 1 ms. The first due time is one requested period after
        // registration.
        self.timers.push_back ({ id, std::max<uint32_t> (1, periodMs), std::chrono::steady_clock::now() + std::chrono::milliseconds (periodMs) });
        *timerId = id;
        return true;
    }
    catch (...)
    {
        return false;
    }
}

bool PluginInstance::hostUnregisterTimer (const clap_host_t* host, clap_id timerId) noexcept
{
    auto& self = from (host);
    self.requireMainThread ("timer_support.unregister_timer");
    const auto before = self.timers.size();
    self.timers.erase (std::remove_if (self.timers.begin(), self.timers.end(), [timerId] (const Timer& t) { return t.id == timerId; }),
                       self.timers.end());
    // True only when a timer with that id was removed.
    return self.timers.size() != before;
}

bool PluginInstance::hostRegisterFd (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags) noexcept
{
    auto& self = from (host);
    self.requireMainThread ("posix_fd_support.register_fd");
    self.checkRegistration ("posix_fd_support.register_fd", self.fdSupportAfterInit, CLAP_EXT_POSIX_FD_SUPPORT);

    // A negative descriptor, or one already registered, is refused.
    if (fd < 0 || std::any_of (self.fds.begin(), self.fds.end(), [fd] (const Fd& f) { return f.fd == fd; }))
        return false;

    try
    {
        self.fds.push_back ({ fd, flags });
        return true;
    }
    catch (...)
    {
        return false;
    }
}

bool PluginInstance::hostModifyFd (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags) noexcept
{
    auto& self = from (host);
    self.requireMainThread ("posix_fd_support.modify_fd");

    for (auto& entry : self.fds)
        if (entry.fd == fd)
        {
            entry.flags = flags;
            return true;
        }

    // An unregistered descriptor is reported as not modified.
    return false;
}

bool PluginInstance::hostUnregisterFd (const clap_host_t* host, int fd) noexcept
{
    auto& self = from (host);
    self.requireMainThread ("posix_fd_support.unregister_fd");
    const auto before = self.fds.size();
    self.fds.erase (std::remove_if (self.fds.begin(), self.fds.end(), [fd] (const Fd& f) { return f.fd == fd; }), self.fds.end());
    return self.fds.size() != before;
}

void PluginInstance::hostStateMarkDirty (const clap_host_t* host) noexcept
{
    auto& self = from (host);
    self.requireMainThread ("state.mark_dirty");
    ++self.markDirtyCalls;

    // A load the host asked for is no edit of the musician's.
    if (self.options.strict && self.loadingState)
        self.addProblem ("state.mark_dirty called inside state.load");
}

void PluginInstance::hostLatencyChanged (const clap_host_t* host) noexcept
{
    auto& self = from (host);
    self.requireMainThread ("latency.changed");

    // The standard allows it only while the plug-in is being activated.
    if (! self.activating)
        self.addProblem ("latency.changed called outside activate");

    ++self.latencyChangedCalls;
}

void PluginInstance::hostTailChanged (const clap_host_t* host) noexcept
{
    from (host).requireMainThread ("tail.changed");
}

// Called from process on the audio thread or from flush on the main thread, so the record is taken
// under recordLock. Only the type, parameter id, value and the flush flag are kept.
bool PluginInstance::outputTryPush (const clap_output_events_t* list, const clap_event_header_t* header) noexcept
{
    if (list == nullptr || header == nullptr)
        return false;

    auto& self = *static_cast<PluginInstance*> (list->ctx);
    PluginEvent event;
    event.type = header->type;
    event.fromFlush = self.deliveringFlush;

    // The size is checked before the header is read as a larger event.
    if (header->type == CLAP_EVENT_PARAM_VALUE && header->size >= sizeof (clap_event_param_value_t))
    {
        const auto& value = *reinterpret_cast<const clap_event_param_value_t*> (header);
        event.paramId = value.param_id;
        event.value = value.value;
    }
    else if ((header->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || header->type == CLAP_EVENT_PARAM_GESTURE_END)
             && header->size >= sizeof (clap_event_param_gesture_t))
    {
        event.paramId = reinterpret_cast<const clap_event_param_gesture_t*> (header)->param_id;
    }

    try
    {
        const std::lock_guard<std::mutex> lock (self.recordLock);
        self.events.push_back (event);
        return true;
    }
    catch (...)
    {
        // An allocation failure tells the plug-in the push failed.
        return false;
    }
}
} // namespace krevo::host
