// A flood of host events in one 1024-frame block, through the plug-in's own process call (the CLAP layer around the
// whole instrument, in this process): the argument is the number of events. "Notes" are note-ons and note-offs of
// the kit's five notes spread evenly over the block, "Controllers" MIDI controller messages that change nothing,
// "Params" parameter values all at one sample. "event" is the time per event: it stays flat while the cost grows in
// proportion to the flood.
#include "engine/DrumKit.h"
#include "plugin/ClapDescriptor.h"
#include "plugin/ClapPlugin.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr uint32_t blockFrames = 1024;

/** A host that offers no extension and ignores every request. */
struct QuietHost
{
    clap_host_t host {};

    QuietHost()
    {
        host.clap_version = { 1, 1, 8 };
        host.name = host.vendor = host.url = host.version = "";
        host.get_extension = [] (const clap_host_t*, const char*) -> const void* { return nullptr; };
        host.request_restart = host.request_process = host.request_callback = [] (const clap_host_t*) {};
    }
};

/** One block's events, made once: every event has room for the largest kind used here. */
struct EventList
{
    union Storage
    {
        clap_event_header_t header;
        clap_event_note_t note;
        clap_event_midi_t midi;
        clap_event_param_value_t param;
    };

    std::vector<Storage> events;
    std::vector<const clap_event_header_t*> headers;
    clap_input_events_t in {};

    EventList()
    {
        in.ctx = this;
        in.size = [] (const clap_input_events_t* list)
        { return static_cast<uint32_t> (static_cast<const EventList*> (list->ctx)->headers.size()); };
        in.get = [] (const clap_input_events_t* list, uint32_t index)
        { return static_cast<const EventList*> (list->ctx)->headers[index]; };
    }

    void finish()
    {
        headers.clear();
        for (const auto& event : events)
            headers.push_back (&event.header);
    }
};

EventList noteFlood (int count)
{
    EventList list;
    list.events.resize (static_cast<size_t> (count));

    for (int i = 0; i < count; ++i)
    {
        auto& note = list.events[static_cast<size_t> (i)].note;
        const auto time =
            static_cast<uint32_t> (static_cast<int64_t> (i) * blockFrames / static_cast<uint32_t> (count));
        note.header = { sizeof (note), time, CLAP_CORE_EVENT_SPACE_ID,
                        static_cast<uint16_t> (i % 2 == 0 ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF), 0 };
        note.note_id = -1;
        note.channel = 0;
        note.key = static_cast<int16_t> (krevo::kitTracks[static_cast<size_t> (i / 2 % krevo::numTracks)].defaultNote);
        note.velocity = 0.8;
    }

    list.finish();
    return list;
}

EventList controllerFlood (int count)
{
    EventList list;
    list.events.resize (static_cast<size_t> (count));

    for (int i = 0; i < count; ++i)
    {
        auto& midi = list.events[static_cast<size_t> (i)].midi;
        const auto time =
            static_cast<uint32_t> (static_cast<int64_t> (i) * blockFrames / static_cast<uint32_t> (count));
        midi.header = { sizeof (midi), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0 };
        midi.data[0] = 0xb0;
        midi.data[1] = 70; // sound variation: nothing in the kit answers it
        midi.data[2] = static_cast<uint8_t> (i % 128);
    }

    list.finish();
    return list;
}

EventList paramFlood (int count)
{
    EventList list;
    list.events.resize (static_cast<size_t> (count));

    for (int i = 0; i < count; ++i)
    {
        auto& param = list.events[static_cast<size_t> (i)].param;
        param.header = { sizeof (param), blockFrames / 2, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
        param.param_id = '0'; // the kick's level
        param.note_id = -1;
        param.port_index = param.channel = param.key = -1;
        param.value = i % 2 == 0 ? 0.6 : 0.7;
    }

    list.finish();
    return list;
}

void processFlood (benchmark::State& state, EventList (*makeEvents) (int))
{
    const auto count = static_cast<int> (state.range (0));
    QuietHost quiet;
    const auto plugin = std::make_unique<krevo::clap::ClapPlugin> (quiet.host, krevo::clap::pluginDescriptor());

    if (! plugin->init() || ! plugin->activate (48000.0, 1, blockFrames) || ! plugin->startProcessing())
    {
        state.SkipWithError ("the plug-in did not start");
        return;
    }

    auto events = makeEvents (count);
    std::vector<float> left (blockFrames), right (blockFrames);
    float* channels[2] { left.data(), right.data() };
    clap_audio_buffer_t output { channels, nullptr, 2, 0, 0 };
    clap_output_events_t out { nullptr, [] (const clap_output_events_t*, const clap_event_header_t*) { return true; } };

    clap_process_t process {};
    process.frames_count = blockFrames;
    process.audio_outputs = &output;
    process.audio_outputs_count = 1;
    process.in_events = &events.in;
    process.out_events = &out;

    for (auto _ : state)
        benchmark::DoNotOptimize (plugin->process (process));

    plugin->stopProcessing();
    plugin->deactivate();

    state.counters["event"] =
        benchmark::Counter (count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_MidiFloodNotes (benchmark::State& state)
{
    processFlood (state, noteFlood);
}
void BM_MidiFloodControllers (benchmark::State& state)
{
    processFlood (state, controllerFlood);
}
void BM_MidiFloodParams (benchmark::State& state)
{
    processFlood (state, paramFlood);
}

BENCHMARK (BM_MidiFloodNotes)
    ->Name ("MidiFlood/Notes")
    ->RangeMultiplier (4)
    ->Range (1024, 65536)
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_MidiFloodControllers)
    ->Name ("MidiFlood/Controllers")
    ->RangeMultiplier (4)
    ->Range (1024, 65536)
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_MidiFloodParams)->Name ("MidiFlood/Params")->Arg (1024)->Arg (20000)->Unit (benchmark::kMillisecond);
} // namespace
