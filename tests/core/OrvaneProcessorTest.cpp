/*
 * Checks what the shared processor base answers on its own, through a subclass whose overrides do
 * nothing. A parameterised suite feeds bus layouts to isBusesLayoutSupported, and single tests
 * cover the fixed host queries, the starting field values, bypass and the locked-parameter text.
 * Every test makes a fresh processor, so none depends on another.
 */
#include "core/OrvaneProcessor.h"

#include <gtest/gtest.h>

namespace
{
/** The smallest concrete processor on the base, so the base's own answers can be checked. */
class BareProcessor final : public OrvaneProcessor
{
public:
    // Names juce::AudioProcessor in its initialiser, which the language allows here only because
    // it is a virtual base of OrvaneProcessor; the layout is one stereo output bus.
    BareProcessor()
        : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

// Maps a channel count to JUCE's standard set for it, 1 to mono and 2 to stereo.
juce::AudioChannelSet channels (int count)
{
    return juce::AudioChannelSet::canonicalChannelSet (count);
}

struct LayoutCase
{
    const char* name;
    // A value of -1 leaves the layout without that bus at all.
    int inputs;    // -1: no input bus
    int outputs;   // -1: no output bus
    bool accepted;
};

class OrvaneProcessorLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P (OrvaneProcessorLayout, AcceptsOnlyTheFrameworkPairs)
{
    BareProcessor processor;
    juce::AudioProcessor::BusesLayout layout;

    // Buses are added only for counts of zero or more, so the -1 rows check layouts that lack a
    // side entirely.
    if (GetParam().inputs >= 0)
        layout.inputBuses.add (channels (GetParam().inputs));
    if (GetParam().outputs >= 0)
        layout.outputBuses.add (channels (GetParam().outputs));

    EXPECT_EQ (processor.isBusesLayoutSupported (layout), GetParam().accepted);
}

// Only mono to mono, mono to stereo and stereo to stereo are accepted; a missing bus, stereo to
// mono or a three-channel output is refused. The last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P (Pairs, OrvaneProcessorLayout, ::testing::Values (
    LayoutCase { "NoInputStereoOut", -1, 2, false },
    LayoutCase { "MonoInMonoOut", 1, 1, true },
    LayoutCase { "MonoInStereoOut", 1, 2, true },
    LayoutCase { "StereoInStereoOut", 2, 2, true },
    LayoutCase { "StereoInMonoOut", 2, 1, false },
    LayoutCase { "MonoInThreeOut", 1, 3, false },
    LayoutCase { "MonoInNoOutput", 1, -1, false }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (OrvaneProcessor, AnswersTheFixedHostQueries)
{
    BareProcessor processor;

    EXPECT_EQ (processor.getName(), "Krevo");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // Every index gives an empty name, including -1 and 5, which lie outside the single program.
    for (const auto index : { -1, 0, 5 })
        EXPECT_TRUE (processor.getProgramName (index).isEmpty());

    // Selecting program 3 and renaming program 0 both change nothing: there stays one program,
    // index 0, with an empty name.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
}

TEST (OrvaneProcessor, StartsWithTheSharedFieldDefaults)
{
    BareProcessor processor;

    EXPECT_FALSE (processor.isBypassed());
    EXPECT_EQ (processor.windowScale, 1.0);
    EXPECT_EQ (processor.sampleRate, 44100.0);
    EXPECT_EQ (processor.blockSize, 256);
    EXPECT_EQ (processor.guiRefreshMs, 38);
    EXPECT_EQ (processor.renderBuffer.getNumChannels(), 0);
}

TEST (OrvaneProcessor, BypassFollowsTheLastCall)
{
    BareProcessor processor;

    // Setting the same value twice leaves it set; only the latest call decides the state.
    processor.setBypass (true);
    processor.setBypass (true);
    EXPECT_TRUE (processor.isBypassed());
    processor.setBypass (false);
    EXPECT_FALSE (processor.isBypassed());
}

TEST (OrvaneProcessor, LockTextIsTheNamesJoinedWithBars)
{
    BareProcessor processor;

    processor.setLockedParameters ({ "Kick Volume", "Snare Pan" });
    EXPECT_EQ (processor.lockedParametersText, "Kick Volume|Snare Pan");

    // An empty list joins to empty text, with no bar left over.
    processor.setLockedParameters ({});
    EXPECT_TRUE (processor.lockedParametersText.isEmpty());
}
} // namespace
