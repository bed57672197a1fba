// The adapter in this process, without dlopen: what only an in-process test can see (allocations on the audio
// thread, the plug-in's complaints about a host that calls from the wrong thread).
#include "plugin/ClapDescriptor.h"
#include "plugin/ClapPlugin.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
/** A host whose thread answers the test chooses, recording what the plug-in logs. */
struct FakeHost
{
    clap_host_t host {};
    clap_host_log_t log {};
    clap_host_thread_check_t threadCheck {};
    // Set independently by each test: is_audio_thread answers from onAudioThread rather than from
    // the negation of onMainThread, so the host can claim to be on neither thread, as it does
    // between init and processing.
    bool onMainThread = true;
    bool onAudioThread = false;
    // Each host log call appends its text here; the tests expect it to stay empty for a host that
    // calls from the right threads, and to hold exactly one entry naming activate for a host that
    // activates off its main thread.
    std::vector<std::string> messages;

    FakeHost()
    {
        host.clap_version = { 1, 1, 8 };
        // The capture-less lambdas find this object only through host_data, so a FakeHost must
        // keep its address while the plug-in holds the host; a copy would still point at the
        // original.
        host.host_data = this;
        host.name = host.vendor = host.url = host.version = "";
        host.get_extension = [] (const clap_host_t* h, const char* id) -> const void*
        {
            auto& self = *static_cast<FakeHost*> (h->host_data);
            // Only log and thread-check are offered; every other extension answers null, so the
            // plug-in sees a host without state, latency or params.
            if (std::string (id) == CLAP_EXT_LOG)          return &self.log;
            if (std::string (id) == CLAP_EXT_THREAD_CHECK) return &self.threadCheck;
            return nullptr;
        };
        host.request_restart = host.request_process = host.request_callback = [] (const clap_host_t*) {};
        log.log = [] (const clap_host_t* h, clap_log_severity, const char* message)
        { static_cast<FakeHost*> (h->host_data)->messages.emplace_back (message); };
        threadCheck.is_main_thread = [] (const clap_host_t* h) { return static_cast<FakeHost*> (h->host_data)->onMainThread; };
        threadCheck.is_audio_thread = [] (const clap_host_t* h) { return static_cast<FakeHost*> (h->host_data)->onAudioThread; };
    }
};

/** Events of one block in fixed storage. */
struct Block
{
    clap_event_note_t noteOn {};
    clap_event_param_value_t param {};
    clap_event_midi_t midi {};
    // headers and in.ctx point into this same Block, so a Block must stay where it was built.
    std::array<const clap_event_header_t*, 3> headers {};
    clap_input_events_t in {};

    Block()
    {
        // Times 10, 100 and 200 are in order: key 60 sounds from frame 10, parameter 48 becomes
        // 0.3 at frame 100, and the MIDI note-off for key 60 (status 0x80, channel 1) ends it at
        // frame 200.
        noteOn.header = { sizeof (noteOn), 10, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0 };
        noteOn.key = 60;
        noteOn.velocity = 0.9;
        param.header = { sizeof (param), 100, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
        param.param_id = 48;
        param.value = 0.3;
        midi.header = { sizeof (midi), 200, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0 };
        midi.data[0] = 0x80;
        midi.data[1] = 60;
        headers = { &noteOn.header, &param.header, &midi.header };
        in.ctx = this;
        in.size = [] (const clap_input_events_t*) { return 3u; };
        in.get = [] (const clap_input_events_t* list, uint32_t index)
        { return index < 3 ? static_cast<Block*> (list->ctx)->headers[index] : nullptr; };
    }
};

/** A host's event list of any length and order, counting how often the plug-in reads an event. */
struct EventList
{
    // The union lets one vector hold notes, MIDI and parameter values at a common stride; each
    // header's size field still records its own struct's size, so the plug-in reads only that
    // much.
    union Event
    {
        clap_event_header_t header;
        clap_event_note_t note;
        clap_event_midi_t midi;
        clap_event_param_value_t param;
    };

    std::vector<Event> events;
    // Counts every get, repeats included, so a test can bound how often the plug-in walks the
    // list.
    size_t reads = 0;
    clap_input_events_t in {};

    EventList()
    {
        in.ctx = this;
        in.size = [] (const clap_input_events_t* list)
        { return static_cast<uint32_t> (static_cast<EventList*> (list->ctx)->events.size()); };
        in.get = [] (const clap_input_events_t* list, uint32_t index) -> const clap_event_header_t*
        {
            auto& self = *static_cast<EventList*> (list->ctx);
            ++self.reads;
            return index < self.events.size() ? &self.events[index].header : nullptr;
        };
    }

    /** A note-on, note-off or choke; key and channel -1 for every key or channel. */
    void note (uint16_t type, uint32_t time, int key, int channel = 0, int count = 1)
    {
        Event event {};
        event.note.header = { sizeof (clap_event_note_t), time, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
        // A note_id of -1 leaves the note unaddressed by id, so only key and channel select it.
        event.note.note_id = -1;
        event.note.key = static_cast<int16_t> (key);
        event.note.channel = static_cast<int16_t> (channel);
        event.note.velocity = 0.8;
        // All count copies share one time, which is how the flood tests build tens of thousands of
        // events at a single frame.
        events.insert (events.end(), static_cast<size_t> (count), event);
    }

    void midi (uint32_t time, uint8_t status, uint8_t data1, uint8_t data2, int count = 1)
    {
        Event event {};
        event.midi.header = { sizeof (clap_event_midi_t), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0 };
        event.midi.data[0] = status;
        event.midi.data[1] = data1;
        event.midi.data[2] = data2;
        events.insert (events.end(), static_cast<size_t> (count), event);
    }

    void param (uint32_t time, clap_id id, double value)
    {
        Event event {};
        event.param.header = { sizeof (clap_event_param_value_t), time, CLAP_CORE_EVENT_SPACE_ID,
                               CLAP_EVENT_PARAM_VALUE, 0 };
        event.param.param_id = id;
        event.param.note_id = -1;
        // With port, channel and key all -1 the value targets the whole parameter rather than one
        // note.
        event.param.port_index = event.param.channel = event.param.key = -1;
        event.param.value = value;
        events.push_back (event);
    }
};

/** The test synth active and processing on a host's audio thread, rendering blocks of one event list. */
struct ActivePlugin
{
    // Both buffers and the activation's maximum use this size, so callers of process must pass at
    // most 4096 frames.
    static constexpr uint32_t maxFrames = 4096;

    FakeHost fake;
    std::unique_ptr<krevo::clap::ClapPlugin> plugin;
    std::vector<float> left = std::vector<float> (maxFrames), right = std::vector<float> (maxFrames);
    // channels and output point into left and right, which works only because those vectors are
    // declared, and so initialised, before them.
    float* channels[2] { left.data(), right.data() };
    clap_audio_buffer_t output { channels, nullptr, 2, 0, 0 };

    // init and activate run while the host claims the main thread; the flags then switch to the
    // audio thread before startProcessing, and the destructor switches back before deactivate.
    ActivePlugin() : plugin (std::make_unique<krevo::clap::ClapPlugin> (fake.host, krevo::clap::pluginDescriptor()))
    {
        EXPECT_TRUE (plugin->init());
        EXPECT_TRUE (plugin->activate (48000.0, 1, maxFrames));
        fake.onMainThread = false;
        fake.onAudioThread = true;
        EXPECT_TRUE (plugin->startProcessing());
    }

    ~ActivePlugin()
    {
        plugin->stopProcessing();
        fake.onMainThread = true;
        fake.onAudioThread = false;
        plugin->deactivate();
    }

    clap_process_status process (EventList& list, uint32_t frames)
    {
        // Built afresh each call with no transport and no out_events: only the event list and the
        // stereo output reach the plug-in.
        clap_process_t process {};
        process.frames_count = frames;
        process.audio_outputs = &output;
        process.audio_outputs_count = 1;
        process.in_events = &list.in;
        return plugin->process (process);
    }
};

struct FixedSink
{
    // The fixed array lets the plug-in push events from the audio thread without the sink
    // allocating; a push is refused when all 16 slots are full or the event is larger than a
    // parameter value event.
    std::array<clap_event_param_value_t, 16> events {};
    size_t count = 0;
    clap_output_events_t out { this, [] (const clap_output_events_t* list, const clap_event_header_t* header)
    {
        auto& self = *static_cast<FixedSink*> (list->ctx);
        if (self.count == self.events.size() || header->size > sizeof (clap_event_param_value_t))
            return false;
        // Copies header->size bytes, which the check above keeps within one slot.
        std::memcpy (&self.events[self.count++], header, header->size);
        return true;
    } };
};
} // namespace

TEST (ClapPluginProcess, AllocatesNothingOnTheAudioThread)
{
    FakeHost fake;
    auto* plugin = new krevo::clap::ClapPlugin (fake.host, krevo::clap::pluginDescriptor());
    ASSERT_TRUE (plugin->init());
    ASSERT_TRUE (plugin->activate (48000.0, 1, 512));

    fake.onMainThread = false;
    fake.onAudioThread = true;
    ASSERT_TRUE (plugin->startProcessing());

    std::vector<float> left (512), right (512);
    float* channels[2] { left.data(), right.data() };
    clap_audio_buffer_t output { channels, nullptr, 2, 0, 0 };
    Block block;
    FixedSink sink;
    clap_event_transport_t transport {};
    transport.header = { sizeof (transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_IS_PLAYING;
    transport.tempo = 120.0;

    clap_process_t process {};
    process.frames_count = 512;
    process.transport = &transport;
    process.audio_outputs = &output;
    process.audio_outputs_count = 1;
    process.in_events = &block.in;
    process.out_events = &sink.out;

    // This first call stays outside the counter below, so lazily made state is never counted as an
    // audio-thread allocation.
    ASSERT_EQ (plugin->process (process), CLAP_PROCESS_CONTINUE);   // first call may touch lazily made things

    // A change the plug-in made itself (on the main thread) travels out through process.
    auto* level = plugin->getProcessor()->getParameters()[0];
    // Changed on the main thread after the first block; the 20 counted calls must carry it out
    // exactly once, so sink.count is 1 rather than 20.
    level->setValueNotifyingHost (0.7f);

    {
        const krevo::test::AllocationCounter counter;
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ (plugin->process (process), CLAP_PROCESS_CONTINUE);
        EXPECT_EQ (counter.count(), 0u);
    }

    EXPECT_EQ (sink.count, 1u);
    // Frame 150 lies after the parameter event at 100 and before the note-off at 200, so the
    // expected 0.3 shows the value applied at its own frame within the block.
    EXPECT_FLOAT_EQ (left[150], 0.3f);

    plugin->stopProcessing();
    fake.onMainThread = true;
    fake.onAudioThread = false;
    plugin->deactivate();
    delete plugin;
    EXPECT_TRUE (fake.messages.empty()) << fake.messages.front();
}

TEST (ClapPluginProcess, TellsTheHostWhenItCallsFromTheWrongThread)
{
    FakeHost fake;
    auto* plugin = new krevo::clap::ClapPlugin (fake.host, krevo::clap::pluginDescriptor());
    ASSERT_TRUE (plugin->init());
    EXPECT_TRUE (fake.messages.empty());

    // activate is called while the host denies being on its main thread; the log must hold one
    // message naming activate.
    fake.onMainThread = false;
    plugin->activate (48000.0, 1, 512);
    fake.onMainThread = true;
    plugin->deactivate();

    ASSERT_EQ (fake.messages.size(), 1u);
    EXPECT_NE (fake.messages[0].find ("activate"), std::string::npos) << fake.messages[0];
    delete plugin;
}

TEST (ClapPluginProcess, RefusesNonsenseActivation)
{
    FakeHost fake;
    auto* plugin = new krevo::clap::ClapPlugin (fake.host, krevo::clap::pluginDescriptor());
    ASSERT_TRUE (plugin->init());

    struct Row { const char* name; double rate; uint32_t minFrames, maxFrames; };
    // Each row breaks the rules for activate differently: a zero rate, a NaN rate, zero frames,
    // and a minimum above the maximum; each must return false.
    for (const auto& row : { Row { "ZeroRate", 0.0, 1, 512 }, Row { "NotANumber", std::nan (""), 1, 512 },
                             Row { "NoFrames", 48000.0, 0, 0 }, Row { "MinAboveMax", 48000.0, 600, 512 } })
    {
        SCOPED_TRACE (row.name);
        EXPECT_FALSE (plugin->activate (row.rate, row.minFrames, row.maxFrames));
    }

    // A host announcing a huge maximum still gets a working plug-in: it renders in pieces.
    EXPECT_TRUE (plugin->activate (48000.0, 1, 0x7fffffffu));
    plugin->deactivate();
    delete plugin;
}

TEST (ClapPluginProcess, AFloodLosesNoteOnsButNeverTheEndOfANote)
{
    // The synth holds its last note-on's key until that key's note-off or an All Notes Off.
    constexpr int flood = 65536;
    struct Row
    {
        const char* name;
        std::function<void (EventList&)> events;
        uint32_t soundFrom, silentFrom; // the held note sounds in [soundFrom, silentFrom) only
    };

    const Row rows[] {
        { "NoteOffAfterAFloodOfNoteOns",
          [] (EventList& list)
          {
              // i * 900 / flood spreads the note-ons over frames 0 to 899: the last, i = 65535,
              // lands at 58981500 / 65536 = 899, just before the note-off at 900.
              for (int i = 0; i < flood; ++i)
                  list.note (CLAP_EVENT_NOTE_ON, static_cast<uint32_t> (i * 900 / flood), 60);
              list.note (CLAP_EVENT_NOTE_OFF, 900, 60);
          },
          0, 900 },
        { "NoteOffAfterAFloodOfNoteOffs",
          [] (EventList& list)
          {
              // 32768 note-ons for key 60, then 32768 note-offs for key 61, which holds nothing;
              // the single note-off for key 60 at 600 must still silence it.
              list.note (CLAP_EVENT_NOTE_ON, 0, 60, 0, flood / 2);
              list.note (CLAP_EVENT_NOTE_OFF, 500, 61, 0, flood / 2);
              list.note (CLAP_EVENT_NOTE_OFF, 600, 60);
              // The expected silence from 600 to the block's end requires that none of these ten
              // later note-ons sounds.
              list.note (CLAP_EVENT_NOTE_ON, 700, 60, 0, 10); // a flood that dropped notes takes no later one
          },
          0, 600 },
        { "MidiNoteOffAfterAFloodOfNoteOffs",
          [] (EventList& list)
          {
              list.midi (0, 0x90, 60, 100, flood / 2);
              list.midi (500, 0x80, 61, 0, flood / 2);
              // A MIDI note-on with velocity 0 counts as a note-off, so this must end key 60 at
              // frame 600.
              list.midi (600, 0x90, 60, 0);
          },
          0, 600 },
        { "WildcardNoteOffAfterAFloodOfNoteOffs",
          [] (EventList& list)
          {
              list.note (CLAP_EVENT_NOTE_ON, 0, 60, 0, flood / 2);
              list.note (CLAP_EVENT_NOTE_OFF, 500, 61, 0, flood / 2);
              // Key and channel -1 make this note-off a wildcard that must end key 60 at 700
              // although no event names that key.
              list.note (CLAP_EVENT_NOTE_OFF, 700, -1, -1);
          },
          0, 700 },
        { "NoteOffListedAfterItsNoteOnButTimedBefore",
          [] (EventList& list)
          {
              // The expected range [0, 0) is empty: with the off listed after its on but timed
              // before it, the whole block must stay silent.
              list.note (CLAP_EVENT_NOTE_ON, 500, 60);
              list.note (CLAP_EVENT_NOTE_OFF, 100, 60);
          },
          0, 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        ActivePlugin active;
        EventList none;
        // An empty block first, so lazy creation happens outside the counted call.
        ASSERT_EQ (active.process (none, 1024), CLAP_PROCESS_CONTINUE); // the first call may make things lazily

        EventList list;
        row.events (list);
        size_t allocations = 0;
        {
            const krevo::test::AllocationCounter counter;
            ASSERT_EQ (active.process (list, 1024), CLAP_PROCESS_CONTINUE);
            // Read inside the scope, while the counter still exists.
            allocations = counter.count();
        }
        EXPECT_EQ (allocations, 0u);

        uint32_t firstWrong = 0;
        // Scans the left channel for the first frame that differs from 0.5 inside the expected
        // range or 0 outside it; reaching 1024 means every frame matched, and left[1024] in the
        // failure message is still inside the 4096-frame buffer.
        while (firstWrong < 1024
               && active.left[firstWrong] == (firstWrong >= row.soundFrom && firstWrong < row.silentFrom ? 0.5f : 0.0f))
            ++firstWrong;
        EXPECT_EQ (firstWrong, 1024u) << active.left[firstWrong];
    }
}

TEST (ClapPluginProcess, ReadsEachEventOfAnUnsortedListAboutTwice)
{
    // Every parameter value splits the block; the note listed before each one is timed after all of them.
    ActivePlugin active;
    EventList list;
    constexpr uint32_t pairs = 2000;

    for (uint32_t i = 0; i < pairs; ++i)
    {
        // Each note-on is timed at the last frame, 4095, but listed before a parameter value at
        // frame i + 1, so the list is far from time order.
        list.note (CLAP_EVENT_NOTE_ON, ActivePlugin::maxFrames - 1, 60);
        list.param (i + 1, 48, 0.25);
    }

    ASSERT_EQ (active.process (list, ActivePlugin::maxFrames), CLAP_PROCESS_CONTINUE);
    // With 4000 events the bound is 8016 reads, so the plug-in may make about two passes over the
    // list rather than one pass per block split.
    EXPECT_LE (list.reads, 2 * list.events.size() + 16);
    // The note sounding at frame 4095 must carry the value 0.25 that the parameter events set
    // earlier in the block.
    EXPECT_EQ (active.left[ActivePlugin::maxFrames - 1], 0.25f);
}
