/*
 * Exercises the offline CLAP host against the test synth module, reading the host's behaviour off
 * the synth's audio and parameter values. The TestSynth fixture opens the module and builds a
 * strict instance in SetUp. TearDown turns every problem that instance recorded into a failure,
 * then destroys the instance before its library. Tests drive the instance through render settings
 * (frame count, block size or pattern, transport, timed events), state save and load,
 * value-to-text and main-thread pumping, and compare output sample positions with the events that
 * caused them. Other suites cover the framework's message loop under each mix of fd and timer
 * support, and the module's loading, unloading and exported symbols.
 */
#include "tools/krevo-host/ClapHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

using krevo::host::HostEvent;
using krevo::host::PluginInstance;
using krevo::host::PluginLibrary;
using krevo::host::RenderedAudio;
using krevo::host::RenderSettings;

namespace
{
// The test synth's parameters: the framework's string hash of "0".."3".
constexpr clap_id levelId = 48, clickId = 49, heartbeatId = 50, pulseId = 51;

std::unique_ptr<PluginLibrary> openTestSynth()
{
    std::string error;
    auto library = PluginLibrary::open (KREVO_TEST_SYNTH_CLAP, error);
    // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros only compile in functions
    // returning void; every caller asserts the result is non-null itself.
    EXPECT_NE (library, nullptr) << error;
    return library;
}

// Every other render setting keeps its default; maxBlock is 256 unless given.
RenderSettings settingsFor (uint64_t frames, uint32_t maxBlock = 256)
{
    RenderSettings settings;
    settings.frames = frames;
    settings.maxBlock = maxBlock;
    return settings;
}

/** First frame at or after `from` whose left sample differs from `value` (or the end). */
uint64_t firstDifferent (const std::vector<float>& samples, uint64_t from, float value)
{
    // Returns samples.size() when the run lasts to the end. A test expects 2048 for a 2048-frame
    // render that stays silent after the last note-off.
    while (from < samples.size() && samples[from] == value)
        ++from;
    return from;
}

class TestSynth : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library = openTestSynth();
        ASSERT_NE (library, nullptr);
        PluginInstance::Options strict;
        strict.strict = true;
        // Strict options make the host record protocol breaches as problems, which TearDown
        // reports.
        instance = std::make_unique<PluginInstance> (*library, std::string(), strict);
        ASSERT_TRUE (instance->isValid()) << instance->error();
    }

    void TearDown() override
    {
        if (instance != nullptr)
            for (const auto& problem : instance->problems())
                ADD_FAILURE() << problem;

        // The instance is made from *library, so it is destroyed first.
        instance.reset();
        library.reset();
    }

    std::unique_ptr<PluginLibrary> library;
    std::unique_ptr<PluginInstance> instance;
};
} // namespace

TEST_F (TestSynth, DescribesItselfPortsAndParameters)
{
    const auto& d = instance->descriptor();
    EXPECT_STREQ (d.id, "com.Quintelle.KrevoTestSynth");
    EXPECT_STREQ (d.url, "");
    ASSERT_NE (d.features, nullptr);
    EXPECT_STREQ (d.features[0], "instrument");
    // A null at index 2 ends the feature list after two entries; only the first is checked by
    // name.
    EXPECT_EQ (d.features[2], nullptr);

    // The synth declares only a stereo output bus, so the input side has no ports.
    EXPECT_TRUE (instance->audioPorts (true).empty());
    const auto outputs = instance->audioPorts (false);
    ASSERT_EQ (outputs.size(), 1u);
    EXPECT_EQ (outputs[0].channels, 2u);
    EXPECT_EQ (outputs[0].type, "stereo");
    EXPECT_NE (outputs[0].flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);

    const auto notes = instance->notePorts (true);
    ASSERT_EQ (notes.size(), 1u);
    // The note port accepts both the CLAP and MIDI dialects but prefers MIDI.
    EXPECT_EQ (notes[0].supportedDialects, static_cast<uint32_t> (CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI));
    EXPECT_EQ (notes[0].preferredDialect, static_cast<uint32_t> (CLAP_NOTE_DIALECT_MIDI));
    EXPECT_TRUE (instance->notePorts (false).empty());

    const auto params = instance->params();
    // The four parameters come back in the order the processor added them: Level, Click,
    // Heartbeat, Pulse.
    ASSERT_EQ (params.size(), 4u);
    EXPECT_EQ (params[0].id, levelId);
    EXPECT_EQ (params[0].name, "Level");
    EXPECT_DOUBLE_EQ (params[0].defaultValue, 0.5);
    EXPECT_EQ (params[3].id, pulseId);
    EXPECT_NE (params[0].flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);
    EXPECT_EQ (instance->latency(), 0u);
    EXPECT_EQ (instance->tail(), 0u);

    for (const auto* id : { CLAP_EXT_STATE, CLAP_EXT_RENDER, CLAP_EXT_LATENCY, CLAP_EXT_AUDIO_PORTS, CLAP_EXT_AUDIO_PORTS_ACTIVATION,
                            CLAP_EXT_PARAMS, CLAP_EXT_NOTE_PORTS, CLAP_EXT_TIMER_SUPPORT, CLAP_EXT_POSIX_FD_SUPPORT, CLAP_EXT_TAIL,
                            CLAP_EXT_CONTEXT_MENU })
        EXPECT_NE (instance->extension (id), nullptr) << id;

    EXPECT_EQ (instance->extension ("clap.no-such-extension"), nullptr);
}

TEST_F (TestSynth, NotesAndParameterChangesLandOnTheirSample)
{
    auto settings = settingsFor (2048);
    // The irregular pattern, which includes a zero entry, makes blocks of uneven sizes, so the
    // event frames fall at varying offsets inside them.
    settings.blockPattern = { 1, 7, 256, 100, 0, 33 };
    settings.events = { HostEvent::noteOn (300, 64), HostEvent::param (333, levelId, 0.25), HostEvent::noteOff (1500, 64) };

    RenderedAudio audio;
    ASSERT_TRUE (instance->render (settings, audio));
    ASSERT_TRUE (audio.allFinite());

    // Traced: silence until the note-on at 300, then the default level 0.5 until the change at
    // 333, then 0.25 until the note-off at 1500, then silence to the end at 2048.
    EXPECT_EQ (firstDifferent (audio.left, 0, 0.0f), 300u);
    EXPECT_EQ (firstDifferent (audio.left, 300, 0.5f), 333u);
    EXPECT_EQ (firstDifferent (audio.left, 333, 0.25f), 1500u);
    EXPECT_EQ (firstDifferent (audio.left, 1500, 0.0f), 2048u);
    // On the right channel key 64 gives 64 / 128 = 0.5 while the note is held.
    EXPECT_FLOAT_EQ (audio.right[400], 64.0f / 128.0f);
}

TEST_F (TestSynth, MidiDialectNotesPlay)
{
    auto settings = settingsFor (1024);
    // Status 0x91 is a MIDI note-on and 0x81 a note-off on the same channel and key, so the
    // note-off releases the held key.
    settings.events = { HostEvent::midiBytes (50, 0x91, 70, 100), HostEvent::midiBytes (600, 0x81, 70, 0) };

    RenderedAudio audio;
    ASSERT_TRUE (instance->render (settings, audio));
    EXPECT_EQ (firstDifferent (audio.left, 0, 0.0f), 50u);
    EXPECT_EQ (firstDifferent (audio.left, 50, 0.5f), 600u);
}

TEST_F (TestSynth, PlayHeadFollowsTheTransportWithinSplitBlocks)
{
    // With Click on, the left channel carries 1.0 on each quarter-note start, which the loop below
    // collects.
    ASSERT_TRUE (instance->setParams ({ { clickId, 1.0 } }));

    struct Case { const char* name; bool present; bool playing; double startQuarters; std::vector<uint64_t> clicks; };
    // Expected clicks are 24000 frames apart, one quarter at 120 bpm and 48000 Hz; starting half a
    // quarter in puts the first click 12000 frames later. Stopped and absent transports leave the
    // synth's step at zero, so nothing clicks.
    const Case cases[] {
        { "PlayingFromZero", true, true, 0.0, { 0, 24000, 48000, 72000 } },
        { "PlayingFromHalfABeat", true, true, 0.5, { 12000, 36000, 60000, 84000 } },
        { "Stopped", true, false, 0.0, {} },
        { "NoTransport", false, true, 0.0, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto settings = settingsFor (96000, 512);
        settings.transport.present = c.present;
        settings.transport.playing = c.playing;
        settings.transport.startQuarters = c.startQuarters;
        // Parameter events split blocks: the position must advance inside them too.
        for (uint64_t frame = 100; frame < 96000; frame += 997)
            settings.events.push_back (HostEvent::param (frame, levelId, 0.5));

        RenderedAudio audio;
        ASSERT_TRUE (instance->render (settings, audio));

        std::vector<uint64_t> clicks;
        for (uint64_t i = 0; i < audio.left.size(); ++i)
            if (audio.left[i] == 1.0f)
                clicks.push_back (i);

        EXPECT_EQ (clicks, c.clicks);
    }
}

TEST_F (TestSynth, PlayHeadFollowsATempoRampWithinSplitBlocks)
{
    ASSERT_TRUE (instance->setParams ({ { clickId, 1.0 } }));

    struct Case
    {
        const char* name;
        double bpm;
        double rampToBpm;
        uint32_t block;
        uint64_t splitEvery;
    };
    const Case cases[] {
        { "FallingIn4096WithSplits", 120.0, 50.0, 4096, 997 },
        { "FallingIn8192SplitBeforeTheEnds", 180.0, 20.0, 8192, 8191 },
        { "RisingIn8192", 30.0, 240.0, 8192, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto settings = settingsFor (96000, c.block);
        settings.transport.bpm = c.bpm;
        // The tempo moves linearly from bpm to rampToBpm across the 96000 rendered frames; for
        // example 120 to 50 gives -70 / 96000 bpm per frame.
        settings.transport.bpmPerFrame = (c.rampToBpm - c.bpm) / 96000.0;
        // The splitEvery > 0 test stops a zero step from adding events at frame 0 forever;
        // RisingIn8192 therefore renders unsplit blocks.
        for (auto frame = c.splitEvery; c.splitEvery > 0 && frame < 96000; frame += c.splitEvery)
            settings.events.push_back (HostEvent::param (frame, levelId, 0.5));

        RenderedAudio audio;
        ASSERT_TRUE (instance->render (settings, audio));

        std::vector<double> clicks, expected;
        for (uint64_t i = 0; i < audio.left.size(); ++i)
            if (audio.left[i] == 1.0f)
                clicks.push_back (static_cast<double> (i));

        // the sample in which the ramp's position passes each whole quarter
        for (double quarter = 0.0; settings.transport.frameAt (quarter, 48000.0) < 96000.0; quarter += 1.0)
            expected.push_back (std::floor (settings.transport.frameAt (quarter, 48000.0)));

        // The sizes must match before indexing both vectors; the tolerance of one frame absorbs
        // the difference between the ramp's exact crossing and the synth's constant step within a
        // span.
        ASSERT_EQ (clicks.size(), expected.size()) << ::testing::PrintToString (clicks);
        for (size_t k = 0; k < clicks.size(); ++k)
            EXPECT_NEAR (clicks[k], expected[k], 1.0) << "quarter " << k;
    }
}

TEST_F (TestSynth, HostileEventsAreIgnoredOrClamped)
{
    auto settings = settingsFor (4096, 512);
    // Zero and one-frame entries mix with full blocks to make the event offsets fall awkwardly.
    settings.blockPattern = { 0, 512, 1, 0, 77 };
    auto badKey = HostEvent::noteOn (10, 200);
    auto badChannel = HostEvent::noteOn (11, 60, 0.5, 99);
    auto negativeKey = HostEvent::noteOn (12, -5);
    // Key 200, channel 99 and key -5 are out of range, 12345 is no parameter, NaN and infinity are
    // not values, 0x45 is below 0x80 and so no MIDI status byte, and 0xf0 opens a system-exclusive
    // message.
    settings.events = { badKey, badChannel, negativeKey,
                        HostEvent::param (20, 12345, 0.3),
                        HostEvent::param (21, levelId, std::nan ("")),
                        HostEvent::param (22, levelId, INFINITY),
                        HostEvent::midiBytes (23, 0x45, 0x80, 0xff),
                        HostEvent::midiBytes (24, 0xf0, 1, 2),
                        HostEvent::param (1000, levelId, 7.5),
                        HostEvent::noteOn (2000, 60) };

    RenderedAudio audio;
    ASSERT_TRUE (instance->render (settings, audio));
    ASSERT_TRUE (audio.allFinite());
    // Silence up to frame 2000 shows that none of the bad notes started a voice and the bad values
    // changed no output.
    EXPECT_EQ (audio.peak (0, 2000), 0.0f);
    EXPECT_FLOAT_EQ (audio.left[3000], 1.0f);   // 7.5 clamped to the top of the range
    // 7.5 is clamped to the top of Level's 0..1 range rather than rejected.
    EXPECT_DOUBLE_EQ (instance->paramValue (levelId).value_or (-1.0), 1.0);
    EXPECT_FALSE (instance->paramValue (12345).has_value());
}

TEST_F (TestSynth, ValueTextsStayInsideTheHostBuffer)
{
    EXPECT_EQ (instance->valueToText (levelId, 0.5).value_or ("?"), "0.50");

    // Capacities 1 to 5 are smaller than some texts need; each result must still fit with room
    // left over, since its size stays below the capacity.
    for (uint32_t capacity = 1; capacity < 6; ++capacity)
    {
        SCOPED_TRACE (capacity);
        const auto text = instance->valueToText (levelId, 0.123456, capacity);
        ASSERT_TRUE (text.has_value());
        EXPECT_LT (text->size(), capacity);
        EXPECT_NE (text->front(), '<') << *text;
    }

    // An unknown id or a NaN value gives no text at all.
    EXPECT_FALSE (instance->valueToText (999, 0.5).has_value());
    EXPECT_FALSE (instance->valueToText (levelId, std::nan ("")).has_value());
}

TEST_F (TestSynth, StateRoundTripIsByteIdenticalThroughSlowStreams)
{
    ASSERT_TRUE (instance->setParams ({ { levelId, 0.25 }, { clickId, 1.0 } }));
    std::vector<uint8_t> saved;
    // The small second arguments, 3 here and 1 below, make the state go through slow streams, as
    // the test's name says.
    ASSERT_TRUE (instance->saveState (saved, 3));
    ASSERT_FALSE (saved.empty());

    // This second instance is made without strict options, so its problems are checked by hand
    // below.
    PluginInstance second (*library);
    ASSERT_TRUE (second.isValid());
    ASSERT_TRUE (second.loadState (saved, 1));
    EXPECT_DOUBLE_EQ (second.paramValue (levelId).value_or (-1.0), 0.25);

    std::vector<uint8_t> again;
    ASSERT_TRUE (second.saveState (again));
    // Byte equality also covers the Note attribute the processor keeps in its state.
    EXPECT_EQ (again, saved);
    EXPECT_TRUE (second.problems().empty());
}

TEST_F (TestSynth, StateLoadSendsNoEventGestureOrRescan)
{
    // The test synth wraps its loaded values in gestures; a host must see none of them, and no rescan either: it
    // reads the values once its load returns (the strict host reports a rescan inside the load).
    PluginInstance source (*library);
    ASSERT_TRUE (source.setParams ({ { levelId, 0.75 } }));
    std::vector<uint8_t> saved;
    ASSERT_TRUE (source.saveState (saved));

    // Pumping first and then clearing leaves no earlier events in the record, so every event
    // counted afterwards comes from the load.
    instance->pumpMainThread (20);
    instance->clearPluginEvents();
    const auto flushesBefore = instance->flushRequestCount();
    const auto rescansBefore = instance->rescanFlags().size();
    ASSERT_TRUE (instance->loadState (saved));
    // The pump after the load lets any messages the load queued arrive, so they would be counted.
    instance->pumpMainThread (20);

    EXPECT_EQ (instance->flushRequestCount(), flushesBefore);
    EXPECT_EQ (instance->rescanFlags().size(), rescansBefore);
    EXPECT_EQ (instance->markDirtyCount(), 0);
    EXPECT_DOUBLE_EQ (instance->paramValue (levelId).value_or (-1.0), 0.75);

    for (const auto& e : instance->pluginEvents())
        EXPECT_NE (e.paramId, levelId) << "event type " << e.type;
}

TEST_F (TestSynth, BrokenStateStreamsLoadNothing)
{
    ASSERT_TRUE (instance->setParams ({ { levelId, 0.25 } }));
    std::vector<uint8_t> valid;
    ASSERT_TRUE (instance->saveState (valid));

    const std::vector<uint8_t> empty;
    EXPECT_FALSE (instance->loadState (empty));

    // Just over 64 MiB of filler must be refused.
    const std::vector<uint8_t> huge (static_cast<size_t> (64 * 1024 * 1024 + 10), 0x41);
    EXPECT_FALSE (instance->loadState (huge));

    // What a processor makes of a damaged block is its own business; the layer must only hand it over safely.
    auto shortened = valid;
    shortened.resize (valid.size() / 2);
    instance->loadState (shortened);

    const std::vector<uint8_t> garbage { 'V', 'C', '2', '!', 0xff, 0xff, 0xff, 0x7f, 1, 2, 3 };
    // Level is set again so the check below shows the garbage block changed nothing.
    ASSERT_TRUE (instance->setParams ({ { levelId, 0.25 } }));
    instance->loadState (garbage);
    EXPECT_DOUBLE_EQ (instance->paramValue (levelId).value_or (-1.0), 0.25);
}

TEST_F (TestSynth, AnyRateAndBlockSizeGivesFiniteOutput)
{
    for (const auto rate : { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
        for (const uint32_t block : { 1u, 64u, 4096u, 16384u })
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, " + std::to_string (block));
            // Three full blocks plus five frames, capped at 20000: block 1 renders 8 frames, and
            // block 16384 gives 49157, which is capped.
            auto settings = settingsFor (std::min<uint64_t> (20000, block * 3u + 5u), block);
            settings.sampleRate = rate;
            settings.events = { HostEvent::noteOn (0, 60), HostEvent::param (3, levelId, 0.9) };

            RenderedAudio audio;
            ASSERT_TRUE (instance->render (settings, audio));
            EXPECT_TRUE (audio.allFinite());
            // With Click off, the last sample is the Level value set at frame 3, whatever the rate
            // and block size.
            EXPECT_FLOAT_EQ (audio.left.back(), 0.9f);
        }
}

//== The framework's message loop on the host's main thread ==========================================================
struct LoopCase
{
    const char* name;
    bool fdSupport;
    bool timerSupport;
    bool expectPulses;
};

// GoogleTest finds this overload and prints a case by its name in failure messages.
void PrintTo (const LoopCase& c, std::ostream* os) { *os << c.name; }

class MessageLoop : public ::testing::TestWithParam<LoopCase> {};

TEST_P (MessageLoop, RunsThroughTheHostsDescriptorsAndTimers)
{
    auto library = openTestSynth();
    ASSERT_NE (library, nullptr);

    PluginInstance::Options options;
    options.offerPosixFdSupport = GetParam().fdSupport;
    options.offerTimerSupport = GetParam().timerSupport;
    options.strict = true;
    PluginInstance instance (*library, {}, options);
    ASSERT_TRUE (instance.isValid());

    // Nothing is registered inside init; the host's first main-thread call after it attaches the loop.
    EXPECT_EQ (instance.registeredFdCount(), 0u);
    EXPECT_EQ (instance.registeredTimerCount(), 0u);
    ASSERT_TRUE (instance.setParams ({ { heartbeatId, 1.0 } }));
    // The setParams call is the first main-thread call, so the loop attaches exactly what the host
    // offered.
    EXPECT_EQ (instance.registeredFdCount() > 0, GetParam().fdSupport);
    EXPECT_EQ (instance.registeredTimerCount() > 0, GetParam().timerSupport);
    // A long pump gives the synth's 10 ms timer time to toggle Pulse.
    instance.pumpMainThread (200);

    size_t pulses = 0;
    for (const auto& e : instance.pluginEvents())
        if (e.paramId == pulseId && e.type == CLAP_EVENT_PARAM_VALUE)
        {
            ++pulses;
            // Pulse changes come from the plug-in itself, so they must reach the host through a
            // flush.
            EXPECT_TRUE (e.fromFlush);
        }

    EXPECT_EQ (pulses > 0, GetParam().expectPulses) << pulses;
    // This test has no fixture, so it reports the instance's problems itself.
    for (const auto& problem : instance.problems())
        ADD_FAILURE() << problem;
}

INSTANTIATE_TEST_SUITE_P (HostOffers, MessageLoop,
                          ::testing::Values (LoopCase { "DescriptorsAndTimers", true, true, true },
                                             LoopCase { "DescriptorsOnly", true, false, true },
                                             LoopCase { "TimersOnly", false, true, true },
                                             LoopCase { "Neither", false, false, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

//== Loading and unloading ==========================================================================================
TEST (ClapModule, LoadsAgainAfterUnloadAndOutlivesAnyDestructionOrder)
{
    // Each round opens the module anew and drops it at the end of the round, so rounds two and
    // three load it again after an unload.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        auto library = openTestSynth();
        ASSERT_NE (library, nullptr);

        auto first = std::make_unique<PluginInstance> (*library);
        auto second = std::make_unique<PluginInstance> (*library);
        ASSERT_TRUE (first->isValid());
        ASSERT_TRUE (second->isValid());

        RenderedAudio audio;
        auto settings = settingsFor (512);
        settings.events = { HostEvent::noteOn (0, 60) };
        ASSERT_TRUE (second->render (settings, audio));
        // A note-on at frame 0 with the default Level gives 0.5 on the left channel.
        EXPECT_FLOAT_EQ (audio.left[100], 0.5f);

        // First made, first destroyed: the framework must stay up for the other instance.
        first.reset();
        ASSERT_TRUE (second->render (settings, audio));
        // Pumping after the first instance is gone checks that main-thread work still runs for the
        // survivor.
        second->pumpMainThread (20);
        EXPECT_TRUE (second->problems().empty());
        second.reset();
    }
}

TEST (ClapModule, ExportsOnlyTheEntryPoint)
{
    // nm lists the module's defined dynamic symbols; it must be on the PATH for popen to run it.
    const auto command = std::string ("nm -D --defined-only '") + KREVO_TEST_SYNTH_CLAP + "'";
    auto* pipe = popen (command.c_str(), "r");
    ASSERT_NE (pipe, nullptr);

    std::vector<std::string> symbols;
    char line[512];
    while (std::fgets (line, sizeof (line), pipe) != nullptr)
    {
        std::string text (line);
        const auto space = text.find_last_of (' ');
        // For a line like "0000000000012340 D clap_entry\n" the name starts after the last space
        // and ends before the trailing newline, giving "clap_entry".
        symbols.push_back (text.substr (space + 1, text.find_last_not_of ("\r\n") - space));
    }

    // A zero status means nm ran and exited without error.
    EXPECT_EQ (pclose (pipe), 0);
    EXPECT_EQ (symbols, std::vector<std::string> { "clap_entry" });
}
