// End-to-end: the built Krevo.clap, driven through our offline host exactly as a host sees it.
#include "tests/support/AllocationCounter.h"
#include "tests/support/MalformedUtf8.h"
#include "tests/support/Sanitizers.h"
#include "tools/krevo-host/ClapHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using krevo::host::HostEvent;
using krevo::host::PluginInstance;
using krevo::host::PluginLibrary;
using krevo::host::RenderedAudio;
using krevo::host::RenderSettings;

namespace
{
/** The host id of parameter `index`: the framework's 32-bit string hash of its decimal text. */
constexpr clap_id idOf (int index) noexcept
{
    return index < 10 ? static_cast<clap_id> ('0' + index)
                      : static_cast<clap_id> (31 * ('0' + index / 10) + ('0' + index % 10));
}

constexpr clap_id bypassId = idOf (31);

constexpr const char* parameterNames[] {
    "Kick Volume", "Kick Pan", "Kick Pitch", "Kick Decay", "Kick Mute",
    "Snare Volume", "Snare Pan", "Snare Pitch", "Snare Decay", "Snare Mute",
    "Hi Hat 1 Volume", "Hi Hat 1 Pan", "Hi Hat 1 Pitch", "Hi Hat 1 Decay", "Hi Hat 1 Mute",
    "Hi Hat 2 Volume", "Hi Hat 2 Pan", "Hi Hat 2 Pitch", "Hi Hat 2 Decay", "Hi Hat 2 Mute",
    "Cymbal Volume", "Cymbal Pan", "Cymbal Pitch", "Cymbal Decay", "Cymbal Mute",
    "Filter Cutoff", "Filter Resonance", "Drive", "Reverb", "Compressor", "Master Gain", "Bypass" };

constexpr double parameterDefaults[] {
    1.0, 0.5, 0.5, 0.5, 0.0,  1.0, 0.5, 0.5, 0.5, 0.0,  1.0, 0.5, 0.5, 0.5, 0.0,
    1.0, 0.5, 0.5, 0.5, 0.0,  1.0, 0.5, 0.5, 0.5, 0.0,
    1.0, 0.0, 0.0, 0.0, 0.0, 0.71, 0.0 };

/** Frames of `quarters` quarter notes at 120 bpm. */
uint64_t quartersAt120 (double quarters, double sampleRate) noexcept
{
    return static_cast<uint64_t> (quarters * 0.5 * sampleRate);
}

class KrevoClap : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        library = PluginLibrary::open (KREVO_CLAP_FILE, error);
        ASSERT_NE (library, nullptr) << error;
        instance = std::make_unique<PluginInstance> (*library, std::string(), strictHost());
        ASSERT_TRUE (instance->isValid()) << instance->error();
    }

    /** The host as strict as the strictest we know: what it stops at fails the test in TearDown. */
    static PluginInstance::Options strictHost()
    {
        PluginInstance::Options options;
        options.strict = true;
        return options;
    }

    void TearDown() override
    {
        if (instance != nullptr)
        {
            instance->pumpMainThread (10);
            for (const auto& problem : instance->problems())
                ADD_FAILURE() << problem;
        }

        instance.reset();
        library.reset();
    }

    /** Renders in an instance of its own, so every such render plays the same round-robin samples. */
    RenderedAudio renderFresh (const RenderSettings& settings)
    {
        PluginInstance fresh (*library);
        return renderIn (fresh, settings);
    }

    /** Renders in the given instance; a failed render and every problem the host saw fail the test. */
    static RenderedAudio renderIn (PluginInstance& instance, const RenderSettings& settings)
    {
        RenderedAudio audio;
        EXPECT_TRUE (instance.render (settings, audio)) << instance.error();
        instance.pumpMainThread (10);
        for (const auto& problem : instance.problems())
            ADD_FAILURE() << problem;
        return audio;
    }

    RenderedAudio render (bool playing, std::vector<HostEvent> events = {}, double quarters = 4.0, double rate = 48000.0,
                          double startQuarters = 0.0)
    {
        RenderSettings settings;
        settings.transport.startQuarters = startQuarters;
        settings.sampleRate = rate;
        settings.maxBlock = 512;
        settings.frames = quartersAt120 (quarters, rate);
        settings.transport.playing = playing;
        settings.events = std::move (events);

        RenderedAudio audio;
        EXPECT_TRUE (instance->render (settings, audio)) << instance->error();
        EXPECT_TRUE (audio.allFinite());
        EXPECT_LT (audio.peak(), 8.0f);   // loud is a setting; this much louder is a fault
        return audio;
    }

    std::unique_ptr<PluginLibrary> library;
    std::unique_ptr<PluginInstance> instance;
};
} // namespace

TEST_F (KrevoClap, DescriptorIsTheProducts)
{
    const auto& d = instance->descriptor();
    EXPECT_EQ (d.clap_version.major, 1u);
    EXPECT_EQ (d.clap_version.minor, 1u);
    EXPECT_EQ (d.clap_version.revision, 8u);
    EXPECT_STREQ (d.id, "com.Quintelle.Krevo");
    EXPECT_STREQ (d.name, "Krevo");
    EXPECT_STREQ (d.vendor, "Quintelle");
    EXPECT_STREQ (d.version, "1.6.2");
    EXPECT_STREQ (d.url, "");
    EXPECT_STREQ (d.description, "");
    EXPECT_NE (std::string (d.manual_url), "");
    EXPECT_NE (std::string (d.support_url), "");
    ASSERT_NE (d.features, nullptr);
    EXPECT_STREQ (d.features[0], "instrument");
    EXPECT_EQ (d.features[1], nullptr);
}

TEST_F (KrevoClap, OffersOneStereoOutputAndOneMidiInput)
{
    EXPECT_TRUE (instance->audioPorts (true).empty());
    const auto outputs = instance->audioPorts (false);
    ASSERT_EQ (outputs.size(), 1u);
    EXPECT_EQ (outputs[0].channels, 2u);
    EXPECT_EQ (outputs[0].type, "stereo");
    EXPECT_NE (outputs[0].flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);

    const auto notes = instance->notePorts (true);
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_EQ (notes[0].supportedDialects, static_cast<uint32_t> (CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI));
    EXPECT_EQ (notes[0].preferredDialect, static_cast<uint32_t> (CLAP_NOTE_DIALECT_MIDI));
    EXPECT_TRUE (instance->notePorts (false).empty());
    EXPECT_EQ (instance->latency(), 0u);
    EXPECT_EQ (instance->tail(), 0u);

    // The framework's message loop runs on the host's main thread through the descriptors it registered.
    EXPECT_GT (instance->registeredFdCount(), 0u);

    for (const auto* id : { CLAP_EXT_STATE, CLAP_EXT_RENDER, CLAP_EXT_LATENCY, CLAP_EXT_AUDIO_PORTS, CLAP_EXT_AUDIO_PORTS_ACTIVATION,
                            CLAP_EXT_PARAMS, CLAP_EXT_NOTE_PORTS, CLAP_EXT_TIMER_SUPPORT, CLAP_EXT_POSIX_FD_SUPPORT, CLAP_EXT_TAIL,
                            CLAP_EXT_CONTEXT_MENU })
        EXPECT_NE (instance->extension (id), nullptr) << id;
}

TEST_F (KrevoClap, ListsTheThirtyTwoParametersInOrder)
{
    const auto params = instance->params();
    ASSERT_EQ (params.size(), 32u);

    for (int i = 0; i < 32; ++i)
    {
        SCOPED_TRACE (parameterNames[i]);
        const auto& p = params[static_cast<size_t> (i)];
        EXPECT_EQ (p.id, idOf (i));
        EXPECT_EQ (p.name, parameterNames[i]);
        EXPECT_NEAR (p.defaultValue, parameterDefaults[i], 1.0e-6);
        EXPECT_DOUBLE_EQ (p.minValue, 0.0);
        EXPECT_DOUBLE_EQ (p.maxValue, 1.0);
        EXPECT_NE (p.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);
        EXPECT_NEAR (instance->paramValue (p.id).value_or (-1.0), parameterDefaults[i], 1.0e-6);
    }

    EXPECT_FALSE (instance->paramValue (idOf (32)).has_value());
    EXPECT_FALSE (instance->paramValue (32).has_value());
}

struct TextCase
{
    const char* name;
    int index;
    double value;
    const char* text;
};

void PrintTo (const TextCase& c, std::ostream* os) { *os << c.name; }

/** One instance for the whole table: value texts do not depend on anything a row could change. */
class KrevoValueText : public ::testing::TestWithParam<TextCase>
{
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        library = PluginLibrary::open (KREVO_CLAP_FILE, error).release();
        ASSERT_NE (library, nullptr) << error;
        instance = new PluginInstance (*library);
    }

    static void TearDownTestSuite()
    {
        delete instance;
        delete library;
        instance = nullptr;
        library = nullptr;
    }

    static inline PluginLibrary* library = nullptr;
    static inline PluginInstance* instance = nullptr;
};

TEST_P (KrevoValueText, ReadsAsTheHostShowsIt)
{
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->isValid());
    EXPECT_EQ (instance->valueToText (idOf (GetParam().index), GetParam().value).value_or ("<none>"), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P (Texts, KrevoValueText, ::testing::Values (
    TextCase { "VolumeFull", 0, 1.0, "0.0dB" },
    TextCase { "VolumeHalf", 5, 0.5, "-12.0dB" },
    TextCase { "VolumeZero", 10, 0.0, "-inf dB" },
    TextCase { "PanCenter", 1, 0.504, "Center" },
    TextCase { "PanJustRight", 1, 0.505, "1R" },
    TextCase { "PanHalfLeft", 6, 0.25, "50L" },
    TextCase { "PitchUp", 2, 1.0, "+12.0st" },
    TextCase { "PitchMiddle", 7, 0.5, "0.0st" },
    TextCase { "KickDecayShortest", 3, 0.01, "5ms" },
    TextCase { "HiHatDecayFull", 13, 1.0, "1.00sec" },
    TextCase { "CymbalDecayFull", 23, 1.0, "4.00sec" },
    TextCase { "MuteOn", 4, 0.6, "mute" },
    TextCase { "MuteOff", 4, 0.5, "on" },
    TextCase { "CutoffMiddle", 25, 0.5, "632Hz" },
    TextCase { "CutoffHigh", 25, 0.9, "10.0kHz" },
    TextCase { "Drive", 27, 0.5, "50%" },
    TextCase { "MasterGainDefault", 30, 0.71, "0.0dB" },
    TextCase { "MasterGainFull", 30, 1.0, "6.0dB" },
    TextCase { "MasterGainHalf", 30, 0.5, "-6.1dB" },
    TextCase { "BypassOff", 31, 0.49, "off" },
    TextCase { "BypassOn", 31, 0.5, "on" },
    TextCase { "OutOfRangeClamps", 31, 7.0, "on" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (KrevoClap, ValueTextFitsAnyHostBuffer)
{
    for (uint32_t capacity = 1; capacity < 10; ++capacity)
    {
        SCOPED_TRACE (capacity);
        const auto text = instance->valueToText (idOf (30), 0.9, capacity);
        ASSERT_TRUE (text.has_value());
        EXPECT_LT (text->size(), capacity);
        EXPECT_EQ (text->find ('<'), std::string::npos) << *text;
    }

    EXPECT_FALSE (instance->valueToText (idOf (0), std::nan ("")).has_value());
    EXPECT_FALSE (instance->valueToText (12345, 0.5).has_value());
}

TEST_F (KrevoClap, StateSavedLoadedAndSavedAgainIsByteIdentical)
{
    ASSERT_TRUE (instance->setParams ({ { idOf (0), 0.3 }, { idOf (25), 0.6 }, { idOf (30), 0.9 } }));
    std::vector<uint8_t> saved;
    ASSERT_TRUE (instance->saveState (saved, 7));
    ASSERT_GT (saved.size(), 100u);

    PluginInstance second (*library);
    ASSERT_TRUE (second.isValid());
    ASSERT_TRUE (second.loadState (saved, 5));
    second.pumpMainThread (20);
    EXPECT_NEAR (second.paramValue (idOf (25)).value_or (-1.0), 0.6, 1.0e-6);

    std::vector<uint8_t> again;
    ASSERT_TRUE (second.saveState (again));
    EXPECT_EQ (again, saved);
    EXPECT_TRUE (second.problems().empty());
}

TEST_F (KrevoClap, DamagedStatesNeverCrash)
{
    std::vector<uint8_t> saved;
    ASSERT_TRUE (instance->saveState (saved));

    auto shortened = saved;
    shortened.resize (saved.size() / 3);
    auto flipped = saved;
    for (size_t i = 8; i < flipped.size(); i += 5)
        flipped[i] = static_cast<uint8_t> (flipped[i] ^ 0x5a);

    EXPECT_FALSE (instance->loadState ({}));
    EXPECT_FALSE (instance->loadState (shortened, 3));
    EXPECT_FALSE (instance->loadState (flipped));
    EXPECT_FALSE (instance->loadState ({ 'V', 'C', '2', '!', 0xff, 0xff, 0xff, 0x7f }));

    const auto audio = render (true, {}, 2.0);
    EXPECT_TRUE (audio.allFinite());
}

namespace
{
/** The framework's binary framing around XML text: magic, little-endian length, the text, one NUL. */
std::vector<uint8_t> framed (const std::string& text, int64_t lengthError = 0)
{
    const auto length = static_cast<uint32_t> (static_cast<int64_t> (text.size()) + lengthError);
    std::vector<uint8_t> block { 'V', 'C', '2', '!' };
    for (int shift = 0; shift < 32; shift += 8)
        block.push_back (static_cast<uint8_t> (length >> shift));
    block.insert (block.end(), text.begin(), text.end());
    block.push_back (0);
    return block;
}

std::string textOf (const std::vector<uint8_t>& block)
{
    return block.size() > 9 ? std::string (block.begin() + 8, block.end() - 1) : std::string();
}

std::string withRate (std::string text, const std::string& rate)
{
    const std::string key = "CurrentRate=\"";
    const auto start = text.find (key) + key.size();
    return text.replace (start, text.find ('"', start) - start, rate);
}
} // namespace

TEST_F (KrevoClap, ADamagedStateIsRefusedAndChangesNothing)
{
    ASSERT_TRUE (instance->setParams ({ { idOf (0), 0.3 }, { idOf (25), 0.6 } }));
    std::vector<uint8_t> before;
    ASSERT_TRUE (instance->saveState (before));
    const auto text = textOf (before);
    ASSERT_NE (text.find ("CurrentRate=\"3\""), std::string::npos);

    const auto cut = [&before] (double fraction)
    { return std::vector<uint8_t> (before.begin(), before.begin() + static_cast<long> (fraction * static_cast<double> (before.size()))); };
    auto wrongMagic = before;
    wrongMagic[0] = 'X';

    // a state that loads but names no rate the clock has gets the rate of a state without one
    const auto withDefaultRate = framed (withRate (text, "2"));

    struct Case { const char* name; std::vector<uint8_t> state; bool loads; const std::vector<uint8_t>& saveAfter; };
    const Case cases[] = {
        { "Empty", {}, false, before },
        { "ThreeBytes", { 'V', 'C', '2' }, false, before },
        { "WrongMagic", wrongMagic, false, before },
        { "LengthLonger", framed (text, 1), false, before },
        { "LengthShorter", framed (text, -1), false, before },
        { "CutAt10Percent", cut (0.1), false, before },
        { "CutAt50Percent", cut (0.5), false, before },
        { "CutAt99Percent", cut (0.99), false, before },
        { "AnotherRoot", framed ("<Other_SETTINGS KickVolume=\"0.2\"/>"), false, before },
        { "RateMinus7", framed (withRate (text, "-7")), true, withDefaultRate },
        { "RateTooLargeForAnInt", framed (withRate (text, "99999999999")), true, withDefaultRate },
        { "Intact", before, true, before },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (instance->loadState (before));
        EXPECT_EQ (instance->loadState (c.state, 7), c.loads);

        std::vector<uint8_t> after;
        ASSERT_TRUE (instance->saveState (after));
        EXPECT_EQ (textOf (after), textOf (c.saveAfter));
    }
}

TEST_F (KrevoClap, TypedTextReadsBackAndTextItCannotReadIsRefused)
{
    for (int i = 0; i < 32; ++i)
    {
        SCOPED_TRACE (parameterNames[i]);
        const auto before = instance->paramValue (idOf (i));

        // false keeps the user's text in the host's field, so the host can show the error
        EXPECT_FALSE (instance->textToValue (idOf (i), "abc").has_value());
        EXPECT_FALSE (instance->textToValue (idOf (i), "").has_value());

        const auto shown = instance->valueToText (idOf (i), 1.0);
        ASSERT_TRUE (shown.has_value());
        const auto read = instance->textToValue (idOf (i), *shown);
        ASSERT_TRUE (read.has_value()) << *shown;
        EXPECT_EQ (instance->valueToText (idOf (i), *read), shown);
        EXPECT_EQ (instance->paramValue (idOf (i)), before); // reading a text changes nothing
    }
}

TEST_F (KrevoClap, TypedTextThatIsNotUtf8IsRefusedAndChangesNothing)
{
    ASSERT_TRUE (instance->setParams ({ { idOf (0), 0.3 }, { idOf (1), 0.7 }, { idOf (25), 0.4 } }));
    instance->pumpMainThread (20);
    instance->clearPluginEvents();
    std::vector<uint8_t> before;
    ASSERT_TRUE (instance->saveState (before));
    const auto flushesBefore = instance->flushRequestCount();
    const auto rescansBefore = instance->rescanCount();

    for (const auto& shape : krevo::test::malformedUtf8Shapes())
    {
        SCOPED_TRACE (shape.name);
        for (int i = 0; i < 32; ++i)
            EXPECT_FALSE (instance->textToValue (idOf (i), shape.bytes).has_value()) << parameterNames[i];
    }

    instance->pumpMainThread (20);
    std::vector<uint8_t> after;
    ASSERT_TRUE (instance->saveState (after));
    EXPECT_EQ (after, before);
    EXPECT_TRUE (instance->pluginEvents().empty()) << instance->pluginEvents().size() << " events";
    EXPECT_EQ (instance->flushRequestCount(), flushesBefore);
    EXPECT_EQ (instance->rescanCount(), rescansBefore);
    EXPECT_EQ (instance->markDirtyCount(), 0);

    // well-formed text of several bytes a character still reaches the reader, which takes "-inf" and anything
    // after it for silence
    const auto silence = instance->textToValue (idOf (0), "-inf \xe2\x88\x9e");
    ASSERT_TRUE (silence.has_value());
    EXPECT_EQ (silence, instance->textToValue (idOf (0), "-inf"));
}

TEST_F (KrevoClap, TransportPlayingSoundsInTheFirstBar)
{
    const auto audio = render (true);
    EXPECT_GT (audio.peak(), 0.05f);
}

TEST_F (KrevoClap, SequencerFollowsTheTransportPosition)
{
    // Starting on the second eighth (empty in the default pattern), the first hit is the third eighth: one
    // eighth, 12000 frames at 120 bpm and 48 kHz, later.
    const auto audio = render (true, {}, 2.0, 48000.0, 0.5);
    EXPECT_LT (audio.peak (0, 11990), 1.0e-6f);
    EXPECT_GT (audio.peak (11990, 12500), 0.01f);
}

namespace
{
/** Samples where a hit starts: the first sample above -60 dBFS after at least 1000 samples below -80 dBFS. */
std::vector<int64_t> hitOnsets (const RenderedAudio& audio)
{
    std::vector<int64_t> onsets;
    int64_t quiet = 1000;
    for (size_t i = 0; i < audio.left.size(); ++i)
    {
        const auto level = std::max (std::abs (audio.left[i]), std::abs (audio.right[i]));
        if (level > 1.0e-3f && quiet >= 1000)
            onsets.push_back (static_cast<int64_t> (i));
        quiet = level < 1.0e-4f ? quiet + 1 : 0;
    }
    return onsets;
}

/** A state with the kick on the steps `on` (step) answers true for (and the rest as it was). */
template <typename On>
void setKickSteps (std::vector<uint8_t>& state, On on)
{
    for (int step = 0; step < 32; ++step)
    {
        const auto attribute = "KickStep" + std::to_string (step) + "=\"";
        const auto at = std::search (state.begin(), state.end(), attribute.begin(), attribute.end());
        ASSERT_NE (at, state.end()) << attribute;
        *(at + static_cast<std::ptrdiff_t> (attribute.size())) = static_cast<uint8_t> (on (step) ? '1' : '0');
    }
}

void putKickOnEveryStep (std::vector<uint8_t>& state)
{
    setKickSteps (state, [] (int) { return true; });
}

/** Only the kick sounds, with its shortest decay, so each of its hits stands alone. */
std::vector<HostEvent> kickAlone()
{
    std::vector<HostEvent> events { HostEvent::param (0, idOf (3), 0.0) };
    for (const int volume : { 5, 10, 15, 20 })
        events.push_back (HostEvent::param (0, idOf (volume), 0.0));
    return events;
}
} // namespace

TEST_F (KrevoClap, KicksOfTheDefaultPatternLandOnTheGridAtAnyBlockSize)
{
    // The default pattern has the kick on every other step (some rows put it on every step); the rates are 1/8
    // (the Init preset's), 1/16, 1/32 and 1/32 triplets. Tempo ramps come as the host's tempo_inc, with parameter
    // events splitting the blocks. A host that stops either ends a block at the stop or sends its transport event
    // there: nothing the clock plays may sound from that frame on, and what already sounds rings out. A loop's wrap
    // or a relocation is a transport event within the block or the end of one; the steps the host plays through
    // after it sound again, and one it lands inside plays at once.
    struct Row
    {
        const char* name;
        int rate;
        bool triplet;
        double bpm;
        double sampleRate;
        double startQuarters;
        std::vector<uint32_t> blocks;
        double rampToBpm = 0.0; // over the render's 4 seconds; 0: a steady tempo
        uint64_t splitEvery = 0; // frames between parameter events; 0: none
        double stopSeconds = -1.0;
        bool stopByEvent = false;
        bool kickOnEveryStep = false;
        double loopEndQuarters = 0.0; // a loop from quarter 0; 0: none
        std::vector<krevo::host::TransportSettings::Relocation> relocations {};
        bool relocateByEvent = false;
    };
    // 1/32 at 120 bpm and 48 kHz is 3000 frames a step; a quarter is 24000 frames
    const std::vector<krevo::host::TransportSettings::Relocation> jumpBack { { 39200, 38800.0 / 24000.0 } };
    constexpr double shortOfAStep = 0.9996 / 24000.0;
    const Row rows[] {
        { "Eighths240In512", 3, false, 240.0, 48000.0, 0.0, { 512 } },
        { "Eighths240In4096", 3, false, 240.0, 48000.0, 0.0, { 4096 } },
        { "Eighths240In8192", 3, false, 240.0, 48000.0, 0.0, { 8192 } },
        { "Eighths240InOddBlocks", 3, false, 240.0, 48000.0, 0.0, { 8192, 1, 4000, 7, 333, 6001 } },
        { "ThirtySeconds120In4096", 5, false, 120.0, 48000.0, 0.0, { 4096 } },
        { "Eighths120MidStepIn512", 3, false, 120.0, 44100.0, 0.49, { 512 } },
        { "ThirtySecondTriplets120AtBar10000", 5, true, 120.0, 48000.0, 40000.0, { 512 } },
        { "ThirtySecondTriplets10AtBar10000", 5, true, 10.0, 48000.0, 40000.0, { 4096 } },
        { "ThirtySeconds120To60In4096Split", 5, false, 120.0, 48000.0, 0.0, { 4096 }, 60.0, 1000 },
        { "Eighths120To60In8192Split", 3, false, 120.0, 48000.0, 0.0, { 8192 }, 60.0, 3001 },
        { "Eighths60To240In8192", 3, false, 60.0, 44100.0, 0.0, { 8192 }, 240.0 },
        { "ThirtySeconds200To90OddSplit", 5, false, 200.0, 48000.0, 8.0, { 8192, 1, 4000, 7, 333, 6001 }, 90.0, 777 },
        { "Eighths120In512StopAt1995", 3, false, 120.0, 48000.0, 0.0, { 512 }, 0.0, 0, 1.995 },
        { "Eighths120In512StopAt1995ByEvent", 3, false, 120.0, 48000.0, 0.0, { 512 }, 0.0, 0, 1.995, true },
        { "Eighths120In512StopAt2", 3, false, 120.0, 48000.0, 0.0, { 512 }, 0.0, 0, 2.0 },
        { "Eighths120In512StopAt2ByEvent", 3, false, 120.0, 48000.0, 0.0, { 512 }, 0.0, 0, 2.0, true },
        { "Sixteenths120In8192StopAt1995", 4, false, 120.0, 48000.0, 0.0, { 8192 }, 0.0, 0, 1.995 },
        { "Sixteenths120In8192StopAt1995ByEvent", 4, false, 120.0, 48000.0, 0.0, { 8192 }, 0.0, 0, 1.995, true },
        { "Sixteenths120In8192StopAt2", 4, false, 120.0, 48000.0, 0.0, { 8192 }, 0.0, 0, 2.0 },
        { "Sixteenths120In8192StopAt2ByEvent", 4, false, 120.0, 48000.0, 0.0, { 8192 }, 0.0, 0, 2.0, true },
        { "Sixteenths120In8192StopJustAfterAKick", 4, false, 120.0, 48000.0, 0.0, { 8192 }, 0.0, 0, 2.001, true },
        { "Eighths240InOddBlocksStopAt1995", 3, false, 240.0, 44100.0, 0.0, { 8192, 1, 4000, 7, 333, 6001 }, 0.0, 0, 1.995 },
        { "Eighths120To60In8192StopAt1995ByEvent", 3, false, 120.0, 48000.0, 0.0, { 8192 }, 60.0, 3001, 1.995, true },
        { "TwoStepLoopIn64", 5, false, 120.0, 48000.0, 0.0, { 64 }, 0.0, 0, -1.0, false, true, 0.25, {}, true },
        { "TwoStepLoopIn512", 5, false, 120.0, 48000.0, 0.0, { 512 }, 0.0, 0, -1.0, false, true, 0.25, {}, true },
        { "TwoStepLoopIn4096", 5, false, 120.0, 48000.0, 0.0, { 4096 }, 0.0, 0, -1.0, false, true, 0.25, {}, true },
        { "TwoStepLoopIn8192", 5, false, 120.0, 48000.0, 0.0, { 8192 }, 0.0, 0, -1.0, false, true, 0.25, {}, true },
        { "TwoStepLoopIn8192EndingBlocks", 5, false, 120.0, 48000.0, 0.0, { 8192 }, 0.0, 0, -1.0, false, true, 0.25 },
        { "JumpBackIn64", 5, false, 120.0, 48000.0, 0.0, { 64 }, 0.0, 0, -1.0, false, false, 0.0, jumpBack, true },
        { "JumpBackIn512", 5, false, 120.0, 48000.0, 0.0, { 512 }, 0.0, 0, -1.0, false, false, 0.0, jumpBack, true },
        { "JumpBackIn4096", 5, false, 120.0, 48000.0, 0.0, { 4096 }, 0.0, 0, -1.0, false, false, 0.0, jumpBack, true },
        { "JumpBackIn8192", 5, false, 120.0, 48000.0, 0.0, { 8192 }, 0.0, 0, -1.0, false, false, 0.0, jumpBack, true },
        { "JumpBackAtABlockEnd", 5, false, 120.0, 48000.0, 0.0, { 4096 }, 0.0, 0, -1.0, false, false, 0.0, jumpBack },
        { "UnreachedStepIn64", 5, false, 120.0, 48000.0, shortOfAStep, { 64 }, 0.0, 0, 0.0625, true, true },
        { "UnreachedStepIn512", 5, false, 120.0, 48000.0, shortOfAStep, { 512 }, 0.0, 0, 0.0625, true, true },
        { "UnreachedStepIn4096", 5, false, 120.0, 48000.0, shortOfAStep, { 4096 }, 0.0, 0, 0.0625, true, true },
        { "UnreachedStepIn8192", 5, false, 120.0, 48000.0, shortOfAStep, { 8192 }, 0.0, 0, 0.0625, true, true },
        { "UnreachedStepAtABlockEnd", 5, false, 120.0, 48000.0, shortOfAStep, { 8192 }, 0.0, 0, 0.0625, false, true },
    };

    std::vector<uint8_t> state;
    ASSERT_TRUE (instance->saveState (state));
    const std::string rateText = "CurrentRate=\"3\"", tripletText = "StepperTriplet=\"0\"";
    const auto rateAt = std::search (state.begin(), state.end(), rateText.begin(), rateText.end());
    const auto tripletAt = std::search (state.begin(), state.end(), tripletText.begin(), tripletText.end());
    ASSERT_NE (rateAt, state.end());
    ASSERT_NE (tripletAt, state.end());

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        *(rateAt + static_cast<std::ptrdiff_t> (rateText.size()) - 2) = static_cast<uint8_t> ('0' + row.rate);
        *(tripletAt + static_cast<std::ptrdiff_t> (tripletText.size()) - 2) =
            static_cast<uint8_t> (row.triplet ? '1' : '0');
        auto rowState = state;
        if (row.kickOnEveryStep)
            putKickOnEveryStep (rowState);
        ASSERT_TRUE (instance->loadState (rowState));

        RenderSettings settings;
        settings.sampleRate = row.sampleRate;
        settings.maxBlock = 8192;
        settings.blockPattern = row.blocks;
        settings.frames = static_cast<uint64_t> (row.sampleRate * 4.0);
        settings.transport.bpm = row.bpm;
        settings.transport.startQuarters = row.startQuarters;
        if (row.rampToBpm > 0.0)
            settings.transport.bpmPerFrame = (row.rampToBpm - row.bpm) / static_cast<double> (settings.frames);
        settings.events = kickAlone();
        for (auto frame = row.splitEvery; row.splitEvery > 0 && frame < settings.frames; frame += row.splitEvery)
            settings.events.push_back (HostEvent::param (frame, idOf (1), 0.5)); // the kick's pan, unchanged
        const auto stopFrame = row.stopSeconds < 0.0
                                   ? settings.frames
                                   : static_cast<uint64_t> (std::llround (row.stopSeconds * row.sampleRate));
        if (row.stopSeconds >= 0.0)
            settings.transport.stopFrame = stopFrame;
        settings.transport.stopByEvent = row.stopByEvent;
        settings.transport.loopEndQuarters = row.loopEndQuarters;
        settings.transport.relocations = row.relocations;
        settings.transport.relocateByEvent = row.relocateByEvent;

        RenderedAudio audio;
        ASSERT_TRUE (instance->render (settings, audio)) << instance->error();

        // The host's timeline in pieces from one jump (a wrap, a relocation) to the next: a piece that starts
        // inside a kick step plays it at once, and each boundary within a piece at its first frame at or after it.
        const auto stepQuarters = 4.0 / static_cast<double> (1 << row.rate) * (row.triplet ? 2.0 / 3.0 : 1.0);
        const auto isKick = [&row] (double step) { return row.kickOnEveryStep || std::fmod (step, 2.0) == 0.0; };
        const auto end = std::min (stopFrame, settings.frames);
        krevo::host::TransportTimeline timeline (settings.transport, row.sampleRate);
        std::vector<int64_t> expected;
        for (uint64_t pieceStart = 0;;)
        {
            const auto pieceEnd = std::min (timeline.nextJump(), end);
            const auto startQuarters = timeline.quartersAt (pieceStart);
            const auto firstStep = std::ceil (startQuarters / stepQuarters - 1.0e-9);
            if (firstStep * stepQuarters > startQuarters + 1.0e-9 && isKick (firstStep - 1.0))
                expected.push_back (static_cast<int64_t> (pieceStart));

            for (auto step = firstStep;; step += 1.0)
            {
                // only the first piece ramps its tempo
                const auto frame =
                    pieceStart == 0
                        ? std::ceil (settings.transport.frameAt (step * stepQuarters, row.sampleRate) - 1.0e-6)
                        : static_cast<double> (pieceStart)
                              + std::ceil ((step * stepQuarters - startQuarters) * 60.0 / row.bpm * row.sampleRate
                                           - 1.0e-6);
                if (frame >= static_cast<double> (pieceEnd))
                    break;
                if (isKick (step))
                    expected.push_back (static_cast<int64_t> (frame));
            }

            if (pieceEnd >= end)
                break;
            timeline.jump();
            pieceStart = pieceEnd;
        }

        const auto onsets = hitOnsets (audio);
        ASSERT_EQ (onsets.size(), expected.size()) << ::testing::PrintToString (onsets);
        for (size_t k = 0; k < expected.size(); ++k)
            EXPECT_NEAR (static_cast<double> (onsets[k]), static_cast<double> (expected[k]), 2.0) << "hit " << k;

        // a hit that began shortly before the stop is not cut by it
        if (stopFrame < settings.frames
            && static_cast<double> (stopFrame) - static_cast<double> (expected.back()) < 2400.0)
        {
            EXPECT_GT (audio.peak (stopFrame, stopFrame + 240), 1.0e-3f);
        }
    }
}

TEST_F (KrevoClap, TheStopKeyActsAtItsSampleAndARestartGoesOnAlikeAtAnyBlockSize)
{
    // "Start with key" on, "Reset at every start" off; the transport stopped; the kick alone on every 1/8 step,
    // 12000 frames at 120 bpm and 48 kHz. The stop key comes 100 frames into step 1, which has sounded by then.
    const auto settingsFile =
        std::filesystem::path (std::getenv ("KREVO_SHARED_DOCUMENTS")) / "Quintelle/Settings/Krevo.zqs";
    std::filesystem::create_directories (settingsFile.parent_path());
    std::ofstream (settingsFile) << R"(<Krevo_GLOBAL_SETTINGS StartWithKey="1" ArpReset="0"/>)";

    constexpr uint64_t stopKeyFrame = 12100, restartKeyFrame = 40037, frames = 96000;
    // A restart without reset goes on from the stop's place: the rest of step 1 passes, step 1 does not sound
    // again, and step 2 sounds 11900 frames after the restart key.
    std::vector<int64_t> expected { 0, 12000 };
    for (auto frame = restartKeyFrame + 11900; frame < frames; frame += 12000)
        expected.push_back (static_cast<int64_t> (frame));

    for (const uint32_t block : { 64u, 512u, 4096u })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (block));
        PluginInstance fresh (*library); // reads the options above
        std::vector<uint8_t> state;
        ASSERT_TRUE (fresh.saveState (state));
        putKickOnEveryStep (state);
        ASSERT_TRUE (fresh.loadState (state));

        RenderSettings settings;
        settings.maxBlock = block;
        settings.frames = frames;
        settings.transport.playing = false;
        settings.events = kickAlone();
        settings.events.push_back (HostEvent::noteOn (0, 72, 1.0));
        settings.events.push_back (HostEvent::noteOn (stopKeyFrame, 74, 1.0));
        settings.events.push_back (HostEvent::noteOn (restartKeyFrame, 72, 1.0));

        const auto onsets = hitOnsets (renderIn (fresh, settings));
        ASSERT_EQ (onsets.size(), expected.size()) << ::testing::PrintToString (onsets);
        for (size_t k = 0; k < expected.size(); ++k)
            EXPECT_NEAR (static_cast<double> (onsets[k]), static_cast<double> (expected[k]), 2.0) << "hit " << k;
    }

    std::filesystem::remove (settingsFile);
}

TEST_F (KrevoClap, KeysAndHostNotesInOneBlockActAtTheirSamplesAtAnyBlockSize)
{
    // "Start with key" on and the transport stopped, as in blocks of their own: the host's notes outside the
    // clock's stretches play at their samples, each key acts at its sample (a stop's rewind with "Reset at every
    // start" included), and any number of keys fit in a block. Only the kick sounds; 1/8 steps at 120 bpm and
    // 48 kHz are 12000 frames, 1/32 steps at 999 bpm 360.36.
    struct Row
    {
        const char* name;
        const char* options;
        int rate;
        double bpm;
        bool kickOnEveryStep; // or on step 1 alone, so that the host's kicks stand apart from the clock's
        std::vector<std::pair<uint64_t, int>> notes;
        uint64_t frames;
        std::vector<int64_t> expected;
    };
    std::vector<std::pair<uint64_t, int>> ninePairs;
    for (uint64_t pair = 0; pair < 9; ++pair)
        ninePairs.insert (ninePairs.end(), { { 100 + 900 * pair, 72 }, { 130 + 900 * pair, 74 } });
    const Row rows[] {
        { "HostNotesBesideTheKeys", R"(StartWithKey="1")", 3, 120.0, false,
          { { 7700, 60 }, { 8150, 72 }, { 32300, 74 }, { 32700, 60 }, { 40000, 60 } }, 48000, { 7700, 20150, 32700, 40000 } },
        { "HostNoteAfterAShortRun", R"(StartWithKey="1")", 3, 120.0, false, { { 0, 72 }, { 1200, 74 }, { 1440, 60 } },
          24000, { 1440 } },
        { "StopAndRestartWithReset", R"(StartWithKey="1" ArpReset="1")", 3, 120.0, true,
          { { 0, 72 }, { 7000, 74 }, { 7300, 72 } }, 24000, { 0, 7300, 19300 } },
        // without the rewind the nine short runs add up to less than a step: step 0 alone sounds
        { "NineKeyPairsWithoutReset", R"(StartWithKey="1" ArpReset="0")", 5, 999.0, true, ninePairs, 12000, { 100 } },
    };

    const auto settingsFile =
        std::filesystem::path (std::getenv ("KREVO_SHARED_DOCUMENTS")) / "Quintelle/Settings/Krevo.zqs";
    std::filesystem::create_directories (settingsFile.parent_path());

    for (const auto& row : rows)
    {
        std::ofstream (settingsFile) << "<Krevo_GLOBAL_SETTINGS " << row.options << "/>";

        for (const uint32_t block : { 64u, 512u, 4096u, 8192u })
        {
            SCOPED_TRACE (std::string (row.name) + " in blocks of " + std::to_string (block));
            PluginInstance fresh (*library); // reads the options above
            std::vector<uint8_t> state;
            ASSERT_TRUE (fresh.saveState (state));
            setKickSteps (state, [&row] (int step) { return row.kickOnEveryStep || step == 1; });
            const std::string rateText = "CurrentRate=\"3\"";
            const auto rateAt = std::search (state.begin(), state.end(), rateText.begin(), rateText.end());
            ASSERT_NE (rateAt, state.end());
            *(rateAt + static_cast<std::ptrdiff_t> (rateText.size()) - 2) = static_cast<uint8_t> ('0' + row.rate);
            ASSERT_TRUE (fresh.loadState (state));

            RenderSettings settings;
            settings.maxBlock = block;
            settings.frames = row.frames;
            settings.transport.playing = false;
            settings.transport.bpm = row.bpm;
            settings.events = kickAlone();
            for (const auto& [frame, key] : row.notes)
                settings.events.push_back (HostEvent::noteOn (frame, key, 1.0));

            const auto onsets = hitOnsets (renderIn (fresh, settings));
            ASSERT_EQ (onsets.size(), row.expected.size()) << ::testing::PrintToString (onsets);
            for (size_t k = 0; k < row.expected.size(); ++k)
                EXPECT_NEAR (static_cast<double> (onsets[k]), static_cast<double> (row.expected[k]), 2.0)
                    << "hit " << k;
        }
    }

    std::filesystem::remove (settingsFile);
}

TEST_F (KrevoClap, AKnobMovedBetweenHitsHoldsFromTheNextHitsFirstSample)
{
    // kick hits at 0 s and 1 s with the transport stopped; the knob moves at 0.6 s, while the voice is idle
    const auto secondHit = quartersAt120 (2.0, 48000.0);
    const auto firstTenMs = [&] (const RenderedAudio& audio, bool left)
    {
        auto peak = 0.0f;
        for (auto i = secondHit; i < secondHit + 480; ++i)
            peak = std::max (peak, std::abs (left ? audio.left[i] : audio.right[i]));
        return peak;
    };
    const auto renderHits = [&] (double volume, double pan, bool fromTheStart)
    {
        RenderSettings settings;
        settings.frames = quartersAt120 (3.0, 48000.0);
        settings.transport.playing = false;
        settings.events = kickAlone();
        const auto when = fromTheStart ? 0 : quartersAt120 (1.2, 48000.0);
        settings.events.push_back (HostEvent::param (when, idOf (0), volume));
        settings.events.push_back (HostEvent::param (when, idOf (1), pan));
        settings.events.push_back (HostEvent::noteOn (0, 60, 1.0));
        settings.events.push_back (HostEvent::noteOff (4800, 60));
        settings.events.push_back (HostEvent::noteOn (secondHit, 60, 1.0));

        return renderFresh (settings);
    };

    struct Row
    {
        const char* name;
        double volume;
        double pan;
    };
    for (const auto& row : { Row { "Volume", 0.2, 0.5 }, Row { "PanLeft", 1.0, 0.0 } })
    {
        SCOPED_TRACE (row.name);
        const auto moved = renderHits (row.volume, row.pan, false);
        const auto setBefore = renderHits (row.volume, row.pan, true);

        // The same hit as when the knob stood there all along, but for the random humanising and detune of each
        // render (a few per cent); a ramp from the old setting made it 27 dB louder.
        for (const auto left : { true, false })
            EXPECT_NEAR (firstTenMs (moved, left), firstTenMs (setBefore, left),
                         0.05f * firstTenMs (setBefore, true) + 1.0e-6f)
                << (left ? "left" : "right");
    }
}

TEST_F (KrevoClap, AutomationReachesEveryParameter)
{
    std::vector<HostEvent> events;
    for (int i = 0; i < 32; ++i)
        events.push_back (HostEvent::param (static_cast<uint64_t> (100 + 37 * i), idOf (i), 0.25));

    const auto audio = render (true, events, 1.0);
    EXPECT_TRUE (audio.allFinite());

    for (int i = 0; i < 32; ++i)
    {
        SCOPED_TRACE (parameterNames[i]);
        EXPECT_NEAR (instance->paramValue (idOf (i)).value_or (-1.0), 0.25, 1.0e-6);
    }
}

TEST_F (KrevoClap, TransportStoppedIsSilent)
{
    const auto audio = render (false);
    EXPECT_LT (audio.peak(), 1.0e-6f);
}

TEST_F (KrevoClap, NoteSixtySoundsWhileTheSequencerIsStopped)
{
    const auto noteFrame = quartersAt120 (1.0, 48000.0);
    const std::pair<const char*, std::vector<HostEvent>> dialects[] {
        { "ClapNotes", { HostEvent::noteOn (noteFrame, 60, 1.0), HostEvent::noteOff (noteFrame + 4800, 60) } },
        { "Midi", { HostEvent::midiBytes (noteFrame, 0x90, 60, 127), HostEvent::midiBytes (noteFrame + 4800, 0x80, 60, 0) } },
    };

    for (const auto& [name, events] : dialects)
    {
        SCOPED_TRACE (name);
        const auto audio = render (false, events);
        EXPECT_LT (audio.peak (0, noteFrame), 1.0e-6f);
        EXPECT_GT (audio.peak (noteFrame, audio.left.size()), 0.05f);
    }
}

TEST_F (KrevoClap, AHostNoteSoundsOnceAtTheValuesOfItsSampleWhateverSharesIt)
{
    // A kick note with one more event at its sample; the block is split at a parameter event. The hit must be
    // the one a render with both events at its very first sample plays: one voice, at the new parameter value.
    enum class Kind
    {
        parameter,
        controller,
        note
    };
    struct Companion
    {
        const char* name;
        Kind kind;
    };
    const Companion companions[] { { "KickVolume", Kind::parameter },
                                   { "ModWheel", Kind::controller },
                                   { "SnareNote", Kind::note } };
    struct Position
    {
        const char* name;
        uint64_t frame;
    };
    constexpr uint64_t blockSize = 512;
    const Position positions[] { { "BlockStart", 2 * blockSize },
                                 { "MidBlock", 2 * blockSize + 300 },
                                 { "LastSampleOfABlock", 3 * blockSize - 1 } };
    constexpr uint64_t hitFrames = 4800;

    const auto renderHit = [&] (Kind kind, bool noteFirst, uint64_t frame)
    {
        RenderSettings settings;
        settings.maxBlock = blockSize;
        settings.frames = 3 * blockSize + hitFrames;
        settings.transport.playing = false;
        settings.events = kickAlone();
        settings.events.push_back (HostEvent::param (0, idOf (5), 1.0)); // the snare sounds too

        const auto note = HostEvent::noteOn (frame, 60, 1.0);
        const auto companion = kind == Kind::parameter    ? HostEvent::param (frame, idOf (0), 0.2)
                               : kind == Kind::controller ? HostEvent::midiBytes (frame, 0xb0, 1, 100)
                                                          : HostEvent::noteOn (frame, 62, 1.0);
        settings.events.push_back (noteFirst ? note : companion);
        settings.events.push_back (noteFirst ? companion : note);

        return renderFresh (settings);
    };

    for (const auto& companion : companions)
    {
        for (const auto noteFirst : { true, false })
        {
            const auto reference = renderHit (companion.kind, noteFirst, 0).peak (0, hitFrames);

            if (companion.kind == Kind::parameter)
            {
                EXPECT_LT (reference, 0.5f * renderHit (Kind::controller, true, 0).peak (0, hitFrames))
                    << "the lower volume is heard";
            }

            for (const auto& position : positions)
            {
                SCOPED_TRACE (std::string (companion.name) + (noteFirst ? " after the note, " : " before the note, ")
                              + position.name);
                const auto audio = renderHit (companion.kind, noteFirst, position.frame);

                EXPECT_LT (audio.peak (0, position.frame), 1.0e-6f);
                EXPECT_GT (audio.peak (position.frame, position.frame + 48), 0.01f * reference)
                    << "starts at its sample";
                // within the random humanising of each hit (a few per cent); a second voice adds 80 per cent
                EXPECT_NEAR (audio.peak (position.frame, position.frame + hitFrames), reference, 0.1f * reference);
            }
        }
    }
}

TEST_F (KrevoClap, HostileEventsNeverCrash)
{
    auto badChannel = HostEvent::noteOn (30, 60, 1.0, 42);
    const auto audio = render (true, { HostEvent::noteOn (10, 300, 1.0), HostEvent::noteOn (20, -7, 1.0), badChannel,
                                       HostEvent::noteOn (40, 60, std::nan ("")), HostEvent::param (50, 77777, 0.5),
                                       HostEvent::param (60, idOf (25), std::nan ("")), HostEvent::param (70, idOf (30), -INFINITY),
                                       HostEvent::param (80, idOf (0), 1.0e30), HostEvent::midiBytes (90, 0x99, 0xff, 0xff),
                                       HostEvent::midiBytes (100, 0x12, 0x34, 0x56), HostEvent::noteOff (999999999, 60) }, 2.0);
    EXPECT_TRUE (audio.allFinite());
    EXPECT_NEAR (instance->paramValue (idOf (25)).value_or (-1.0), 1.0, 1.0e-6);   // ignored: not a number
    EXPECT_NEAR (instance->paramValue (idOf (0)).value_or (-1.0), 1.0, 1.0e-6);    // clamped
}

TEST_F (KrevoClap, AHostStateLoadSendsNoEventsAsksNoRescanAndMarksNothing)
{
    PluginInstance source (*library);
    ASSERT_TRUE (source.setParams ({ { idOf (3), 0.2 }, { idOf (25), 0.4 } }));
    std::vector<uint8_t> saved;
    ASSERT_TRUE (source.saveState (saved));

    // The host reads the values once its load has returned: a rescan inside the load (which the strict host
    // reports) is taken by some hosts as an edit of every value they have not read yet; nor may one follow.
    for (const auto* pass : { "First", "Again" })
    {
        SCOPED_TRACE (pass);
        instance->pumpMainThread (20);
        instance->clearPluginEvents();
        const auto flushesBefore = instance->flushRequestCount();
        const auto rescansBefore = instance->rescanFlags().size();

        ASSERT_TRUE (instance->loadState (saved));
        instance->pumpMainThread (20);
        EXPECT_EQ (instance->rescanFlags().size(), rescansBefore);
        EXPECT_EQ (instance->flushRequestCount(), flushesBefore);
        EXPECT_TRUE (instance->pluginEvents().empty()) << instance->pluginEvents().size() << " events";
        EXPECT_EQ (instance->markDirtyCount(), 0);
        EXPECT_NEAR (instance->paramValue (idOf (3)).value_or (-1.0), 0.2, 1.0e-6);
    }
}

TEST_F (KrevoClap, RegistersNothingInsideInitAndAttachesAtTheHostsFirstMainThreadCall)
{
    // The strict host (the fixture's) reports any registration inside init; a host that never answers
    // request_callback must not matter for it.
    for (const auto answers : { true, false })
    {
        SCOPED_TRACE (answers ? "answering callbacks" : "never calling on_main_thread");
        auto options = strictHost();
        options.answerCallbackRequests = answers;
        PluginInstance strict (*library, std::string(), options);
        ASSERT_TRUE (strict.isValid()) << strict.error();
        EXPECT_EQ (strict.registeredFdCount(), 0u);
        EXPECT_EQ (strict.registeredTimerCount(), 0u);

        EXPECT_EQ (strict.params().size(), 32u);
        EXPECT_GT (strict.registeredFdCount(), 0u);
        EXPECT_EQ (strict.registeredTimerCount(), 1u);

        RenderSettings settings;
        settings.frames = 4800;
        RenderedAudio audio;
        EXPECT_TRUE (strict.render (settings, audio)) << strict.error();
        std::vector<uint8_t> saved;
        ASSERT_TRUE (strict.saveState (saved));
        ASSERT_TRUE (strict.loadState (saved));
        strict.pumpMainThread (20);
        for (const auto& problem : strict.problems())
            ADD_FAILURE() << problem;
    }
}

TEST_F (KrevoClap, NothingTheHostDoesMarksTheProjectModified)
{
    std::vector<uint8_t> saved;
    ASSERT_TRUE (instance->saveState (saved));

    // automation and notes while the transport plays, notes while it is stopped, a transport start and stop
    std::vector<HostEvent> events;
    for (int i = 0; i < 32; ++i)
        events.push_back (HostEvent::param (static_cast<uint64_t> (500 + 97 * i), idOf (i), i == 31 ? 0.0 : 0.3));
    events.push_back (HostEvent::noteOn (30000, 60));
    events.push_back (HostEvent::noteOff (34000, 60));
    render (true, events, 4.0);
    render (false, { HostEvent::noteOn (100, 72), HostEvent::noteOn (5000, 67), HostEvent::noteOff (9000, 72) }, 2.0);
    render (true, {}, 1.0, 48000.0, 8.0);

    // "Randomize at every cycle" on and every Kick step set, in the state the host loads: the pattern is re-drawn
    // at each of its wraps (every eight quarters), a step staying on one time in four
    auto randomized = saved;
    const auto switchOn = [&randomized] (const std::string& attribute)
    {
        const auto off = attribute + "=\"0\"", on = attribute + "=\"1\"";
        const auto at = std::search (randomized.begin(), randomized.end(), off.begin(), off.end());
        if (at == randomized.end())
            return std::search (randomized.begin(), randomized.end(), on.begin(), on.end()) != randomized.end();
        std::copy (on.begin(), on.end(), at); // as long, so the size the state starts with still holds
        return true;
    };
    ASSERT_TRUE (switchOn ("KickRandom"));
    for (int step = 0; step < 32; ++step)
        ASSERT_TRUE (switchOn ("KickStep" + std::to_string (step)));
    ASSERT_TRUE (instance->loadState (randomized));
    render (true, {}, 26.0);
    std::vector<uint8_t> played;
    ASSERT_TRUE (instance->saveState (played));
    ASSERT_NE (played, randomized) << "the pattern was not re-drawn";

    ASSERT_TRUE (instance->loadState (saved));
    instance->pumpMainThread (100);
    EXPECT_EQ (instance->markDirtyCount(), 0);
}

TEST_F (KrevoClap, LatencyIsReportedOnlyAtActivation)
{
    // Krevo has no latency; activations must then not call latency.changed or ask for a restart.
    for (int round = 0; round < 2; ++round)
        render (true, {}, 1.0);
    instance->pumpMainThread (20);
    EXPECT_EQ (instance->latencyChangedCount(), 0);
    EXPECT_EQ (instance->restartRequestCount(), 0);
}

namespace
{
double rms (const RenderedAudio& audio, uint64_t begin, uint64_t end)
{
    double sum = 0.0;
    for (auto i = begin; i < end && i < audio.left.size(); ++i)
        sum += 0.5
               * (static_cast<double> (audio.left[i]) * audio.left[i]
                  + static_cast<double> (audio.right[i]) * audio.right[i]);
    return end > begin ? std::sqrt (sum / static_cast<double> (end - begin)) : 0.0;
}
} // namespace

TEST_F (KrevoClap, AChokeOrAllSoundOffSilencesAHeldCymbalWithinMilliseconds)
{
    // The cymbal (key 67) is one-shot and rings for seconds; the transport is stopped, so only the host's note
    // plays. RMS of the 10 ms before the event, of its fifth sample .. 0.5 ms after it (a cut has left next to
    // nothing there, the fade about a third of the level) and of 5 ms .. 50 ms after it, and the peak from 3 ms on.
    constexpr uint64_t strike = 480, stop = 24000, ms = 48;
    constexpr int cymbalKey = 67;

    struct Case
    {
        const char* name;
        std::vector<HostEvent> events;
        bool silences;
    };
    const Case cases[] = {
        { "NothingSent", {}, false },
        { "NoteOff", { HostEvent::noteOff (stop, cymbalKey) }, false },
        { "ChokeOfAnotherKey", { HostEvent::noteChoke (stop, 60) }, false },
        { "ChokeOfItsKey", { HostEvent::noteChoke (stop, cymbalKey) }, true },
        { "WildcardChoke", { HostEvent::noteChoke (stop, -1, -1) }, true },
        { "AllSoundOff", { HostEvent::midiBytes (stop, 0xb0, 120, 0) }, true },
        { "AllSoundOffOnChannel10", { HostEvent::midiBytes (stop, 0xb9, 120, 0) }, true },
        { "ChokeAndCymbalDecay",
          { HostEvent::noteChoke (stop, cymbalKey), HostEvent::param (stop, idOf (23), 0.2) },
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<HostEvent> events { HostEvent::noteOn (strike, cymbalKey, 1.0) };
        events.insert (events.end(), c.events.begin(), c.events.end());

        const auto audio = render (false, events, 2.0);
        const auto before = rms (audio, stop - 10 * ms, stop);
        const auto after = rms (audio, stop + 5 * ms, stop + 50 * ms);
        const auto fading = rms (audio, stop + 4, stop + ms / 2);
        const auto peakFrom3ms = audio.peak (stop + 3 * ms, stop + 50 * ms);
        std::printf ("%-24s RMS before %.5f, fading %.5f, after %.7f; peak from 3 ms on %.7f\n", c.name, before, fading,
                     after, static_cast<double> (peakFrom3ms));

        EXPECT_GT (before, 0.005);
        if (c.silences)
        {
            EXPECT_GT (fading, 0.1 * before) << "faded, not cut at once: a click";
            EXPECT_LT (after, 1.0e-5);
            EXPECT_LT (peakFrom3ms, 1.0e-5f);
        }
        else
        {
            EXPECT_GT (after, 0.3 * before);
        }
    }
}

TEST_F (KrevoClap, AChokeOfEverythingLeavesTheSequencerRunning)
{
    // The default pattern plays from the first quarter on; a wildcard choke and All Sound Off in the middle of
    // the second bar silence what sounds, and the clock plays on into the third.
    const auto rate = 48000.0;
    const auto audio = render (true,
                               { HostEvent::noteChoke (quartersAt120 (5.1, rate), -1, -1),
                                 HostEvent::midiBytes (quartersAt120 (6.1, rate), 0xb0, 120, 0) },
                               12.0, rate);
    EXPECT_GT (audio.peak (quartersAt120 (8.0, rate), quartersAt120 (12.0, rate)), 0.05f);
}

TEST_F (KrevoClap, BypassAtOneIsSilent)
{
    ASSERT_TRUE (instance->setParams ({ { bypassId, 1.0 } }));
    const auto audio = render (true, { HostEvent::noteOn (100, 60, 1.0) });
    EXPECT_LT (audio.peak(), 1.0e-6f);
}

TEST_F (KrevoClap, EveryRateAndBlockSizeGivesFiniteOutput)
{
    for (const auto rate : { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
    {
        for (const auto& pattern : { std::vector<uint32_t> { 1, 2, 3 }, std::vector<uint32_t> { 64 }, std::vector<uint32_t> { 4096, 17, 1 } })
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, first block " + std::to_string (pattern.front()));
            RenderSettings settings;
            settings.sampleRate = rate;
            settings.maxBlock = 4096;
            settings.blockPattern = pattern;
            settings.frames = static_cast<uint64_t> (rate * (pattern.front() == 1 ? 0.2 : 1.0));
            settings.events = { HostEvent::noteOn (10, 60, 1.0), HostEvent::param (20, idOf (25), 0.2),
                                HostEvent::param (30, idOf (26), 1.0), HostEvent::param (40, idOf (27), 1.0),
                                HostEvent::param (50, idOf (28), 1.0), HostEvent::param (60, idOf (29), 1.0),
                                HostEvent::noteOn (70, 64, 1.0) };

            RenderedAudio audio;
            ASSERT_TRUE (instance->render (settings, audio));
            EXPECT_TRUE (audio.allFinite());
            EXPECT_GT (audio.peak(), 0.0f);
            EXPECT_LT (audio.peak(), 100.0f);
        }
    }
}

/** One host rate per case, so CTest can spread the rates over its jobs. */
class KrevoMasterFilter : public ::testing::TestWithParam<double>
{
};

TEST_P (KrevoMasterFilter, StaysStableAtTheHighestCutoffAndResonance)
{
    // With its cutoff too close to the Nyquist frequency the single-precision master filter grows without bound
    // on the default pattern; that takes seconds to show, hence four bars.
    const auto rate = GetParam();
    std::string error;
    auto library = PluginLibrary::open (KREVO_CLAP_FILE, error);
    ASSERT_NE (library, nullptr) << error;

    for (const auto resonance : { 0.0, 0.5, 1.0 })
    {
        for (const auto cutoff : { 0.5, 1.0 })
        {
            SCOPED_TRACE ("resonance " + std::to_string (resonance) + ", cutoff " + std::to_string (cutoff));
            PluginInstance instance (*library);
            ASSERT_TRUE (instance.isValid()) << instance.error();
            ASSERT_TRUE (instance.setParams ({ { idOf (25), cutoff }, { idOf (26), resonance } }));

            RenderSettings settings;
            settings.sampleRate = rate;
            settings.maxBlock = 1024;
            settings.frames = quartersAt120 (16.0, rate);
            settings.transport.playing = true;

            RenderedAudio audio;
            ASSERT_TRUE (instance.render (settings, audio)) << instance.error();
            EXPECT_TRUE (audio.allFinite());
            EXPECT_GT (audio.peak(), 0.05f);
            EXPECT_LT (audio.peak(), 4.0f);   // +12 dBFS
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, KrevoMasterFilter,
                          ::testing::Values (8000.0, 11025.0, 16000.0, 22050.0, 24000.0, 32000.0, 44100.0, 48000.0, 88200.0,
                                             96000.0, 192000.0, 384000.0),
                          [] (const auto& info) { return std::to_string (static_cast<int> (info.param)) + "Hz"; });

TEST_F (KrevoClap, RendersWithoutAllocatingOnTheAudioThread)
{
    RenderSettings settings;
    settings.frames = quartersAt120 (8.0, 48000.0);
    settings.maxBlock = 512;
    for (int i = 0; i < 32; ++i)
        settings.events.push_back (HostEvent::param (static_cast<uint64_t> (30000 + 101 * i), idOf (i), i == 31 ? 0.0 : 0.4));
    settings.events.push_back (HostEvent::noteOn (40000, 60, 1.0));

    // Counted from the tenth block: the first ones may still touch lazily made things of the framework.
    std::unique_ptr<krevo::test::AllocationCounter> counter;
    size_t allocations = 0;
    settings.beforeBlock = [&] (uint64_t index) { if (index == 10) counter = std::make_unique<krevo::test::AllocationCounter>(); };
    settings.afterLastBlock = [&] (uint64_t) { allocations = counter != nullptr ? counter->count() : 999; counter.reset(); };

    RenderedAudio audio;
    ASSERT_TRUE (instance->render (settings, audio));
    EXPECT_GT (audio.peak(), 0.05f);
    EXPECT_EQ (allocations, 0u);
}

TEST_F (KrevoClap, AFloodOfHostNotesAndControllersInOneBlockAllocatesNothing)
{
    // 65,536 notes, pedal and controller messages in the eleventh 1024-frame block, then a kick that still sounds
    RenderSettings settings;
    settings.maxBlock = 1024;
    settings.frames = 16 * 1024;
    constexpr uint64_t floodStart = 10 * 1024;
    constexpr int flood = 65536;

    for (int i = 0; i < flood; ++i)
    {
        const auto frame = floodStart + static_cast<uint64_t> (i) * 1024 / flood;
        const auto key = 60 + i / 4 % 8;
        switch (i % 4)
        {
            case 0: settings.events.push_back (HostEvent::noteOn (frame, key, 0.9)); break;
            case 1: settings.events.push_back (HostEvent::noteOff (frame, key)); break;
            case 2:
                settings.events.push_back (HostEvent::midiBytes (frame, 0xb0, 70, static_cast<uint8_t> (i % 128)));
                break;
            default: settings.events.push_back (HostEvent::midiBytes (frame, 0xb0, 64, i % 8 == 3 ? 127 : 0)); break;
        }
    }
    settings.events.push_back (HostEvent::noteOn (13 * 1024, 60, 1.0));

    std::unique_ptr<krevo::test::AllocationCounter> counter;
    size_t allocations = 0;
    settings.beforeBlock = [&] (uint64_t index)
    {
        if (index == 10)
            counter = std::make_unique<krevo::test::AllocationCounter>();
    };
    settings.afterLastBlock = [&] (uint64_t)
    {
        allocations = counter != nullptr ? counter->count() : 999;
        counter.reset();
    };

    RenderedAudio audio;
    ASSERT_TRUE (instance->render (settings, audio));
    EXPECT_TRUE (audio.allFinite());
    EXPECT_GT (audio.peak (13 * 1024, 14 * 1024), 0.05f);
    EXPECT_EQ (allocations, 0u);
}

TEST (KrevoClapModule, LoadsAgainAfterUnloadWhateverTheDestructionOrder)
{
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        std::string error;
        auto library = PluginLibrary::open (KREVO_CLAP_FILE, error);
        ASSERT_NE (library, nullptr) << error;

        auto first = std::make_unique<PluginInstance> (*library);
        auto second = std::make_unique<PluginInstance> (*library);
        ASSERT_TRUE (first->isValid());
        ASSERT_TRUE (second->isValid());

        RenderSettings settings;
        settings.frames = 4800;
        settings.events = { HostEvent::noteOn (0, 60, 1.0) };
        RenderedAudio audio;
        ASSERT_TRUE (first->render (settings, audio));

        // The first instance made goes first; the framework must stay up for the second.
        first.reset();
        ASSERT_TRUE (second->render (settings, audio));
        EXPECT_GT (audio.peak(), 0.05f);
        second->pumpMainThread (20);
        EXPECT_TRUE (second->problems().empty());
    }
}

TEST (QtractorScanner, FindsKrevoWithItsPortsAndParameters)
{
    if (KREVO_TEST_SANITIZED)
        GTEST_SKIP() << "a sanitized Krevo.clap loads only into a process that starts with the sanitizer's runtime";

    const char* scanner = "/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan";
    if (std::FILE* probe = std::fopen (scanner, "rb"))
        std::fclose (probe);
    else
        GTEST_SKIP() << "Qtractor's scanner is not installed";

    const auto command = std::string ("echo 'CLAP:") + KREVO_CLAP_FILE + "' | " + scanner;
    auto* pipe = popen (command.c_str(), "r");
    ASSERT_NE (pipe, nullptr);

    std::string output;
    char buffer[1024];
    while (std::fgets (buffer, sizeof (buffer), pipe) != nullptr)
        output += buffer;

    EXPECT_EQ (pclose (pipe), 0) << output;

    // One line: CLAP|name|audio ins:outs|MIDI ins:outs|parameters:outputs|flags|path|index|unique id
    std::vector<std::string> fields;
    size_t start = 0;
    const auto line = output.substr (0, output.find ('\n'));
    for (auto bar = line.find ('|'); bar != std::string::npos; bar = line.find ('|', start))
    {
        fields.push_back (line.substr (start, bar - start));
        start = bar + 1;
    }
    fields.push_back (line.substr (start));

    ASSERT_GE (fields.size(), 7u) << output;
    EXPECT_EQ (fields[0], "CLAP");
    EXPECT_EQ (fields[1], "Krevo");
    EXPECT_EQ (fields[2], "0:2");
    EXPECT_EQ (fields[3], "1:0");
    EXPECT_EQ (fields[4].substr (0, fields[4].find (':')), "32");
    EXPECT_EQ (fields[6], KREVO_CLAP_FILE);
}
