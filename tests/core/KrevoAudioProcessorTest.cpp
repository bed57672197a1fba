/*
 * Tests KrevoAudioProcessor from outside: its defaults, bus layouts, drum kit, trigger notes,
 * velocity switch, and silence after it is prepared again. Most tests build a processor on the
 * stack. ProcessorAt48k tests render through krevo::test::renderBlock, which takes both the
 * processor and its fake play head. Audible checks compare the block peak against small
 * thresholds: 1e-3 means sounding, and 1e-6 means silent.
 */
#include "core/KrevoAudioProcessor.h"

#include "core/OrvaneParameter.h"
#include "engine/ClapSynth.h"
#include "engine/ClapVoice.h"
#include "tests/support/AudioChecks.h"
#include "tests/support/FakePlayHead.h"

#include <gtest/gtest.h>

namespace
{
using krevo::test::Event;
using krevo::test::FakePlayHead;
using krevo::test::renderBlock;

/** A fresh processor prepared at 48 kHz with a stopped fake transport. */
class ProcessorAt48k : public ::testing::Test
{
protected:
    // The play head is attached before prepareToPlay, so the first rendered block already has a
    // transport to read.
    ProcessorAt48k()
    {
        processor.setPlayHead (&head);
        processor.prepareToPlay (48000.0, 512);
    }

    KrevoAudioProcessor processor;
    FakePlayHead head;
};

// Always MIDI channel 1. The default velocity of 100 is below the 127 that KitNotes passes.
juce::MidiMessage noteOn (int note, juce::uint8 velocity = 100) { return juce::MidiMessage::noteOn (1, note, velocity); }

//======================================================================================================================
TEST (KrevoAudioProcessor, StartsWithTheDocumentedDefaults)
{
    KrevoAudioProcessor processor;

    // These are the per-track trigger notes. The arpeggiator keeps its own copy of each, which
    // must match triggerNotes from the start.
    const std::array<int, 5> notes { { 60, 62, 64, 65, 67 } };
    for (int track = 0; track < 5; ++track)
    {
        EXPECT_EQ (processor.triggerNotes[static_cast<size_t> (track)], notes[static_cast<size_t> (track)]);
        EXPECT_EQ (processor.arpeggiator.notes[track].load(), processor.triggerNotes[static_cast<size_t> (track)]);
        EXPECT_FALSE (processor.trackMuted[static_cast<size_t> (track)].load());
    }

    EXPECT_EQ (processor.startNote.load(), 72);
    EXPECT_EQ (processor.stopNote.load(), 74);
    EXPECT_TRUE (processor.arpReset.load());
    EXPECT_EQ (processor.sequencerSteps.load(), 32);
    EXPECT_EQ (processor.currentRate.load(), 3);
    EXPECT_TRUE (processor.sequencerPower.load());
    EXPECT_FALSE (processor.sequencerRunning.load());
    EXPECT_TRUE (processor.filterEnabled.load());
    EXPECT_EQ (processor.presetName, "Init");
    EXPECT_FALSE (processor.isBypassed());

    // default pattern, first half repeated in the second
    const char* rows[] = { "x.x.x.x.x.x.x.x.", "....x.......x...", "x.......x..x....", "................",
                           "x..x..x...x.x..." };
    // The default pattern has 32 steps, and each row holds only 16 characters. For example, track
    // 0 step 20 reads rows[0][4], which is 'x', so that step is on.
    for (int track = 0; track < 5; ++track)
        for (int step = 0; step < 32; ++step)
            EXPECT_EQ (processor.arpeggiator.steps[track][step].load(), rows[track][step % 16] == 'x')
                << "track " << track << " step " << step;

    // There are exactly 32 parameters. Each one's ID is its index written as a string, and each
    // starts at its own default value.
    ASSERT_EQ (processor.getParameters().size(), 32);
    for (int index = 0; index < 32; ++index)
    {
        const auto* parameter = processor.parameters[static_cast<size_t> (index)];
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), juce::String (index));
        EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << parameter->getName (50);
    }

    EXPECT_EQ (processor.parameters[0]->getName (50), "Kick Volume");
    EXPECT_EQ (processor.parameters[13]->getName (50), "Hi Hat 1 Decay");
    EXPECT_EQ (processor.parameters[30]->getDefaultValue(), 0.71f);
    EXPECT_EQ (processor.parameters[31]->getName (50), "Bypass");
}

TEST (KrevoAudioProcessor, HasOneOutputAndNoInput)
{
    KrevoAudioProcessor processor;

    EXPECT_EQ (processor.getBusCount (true), 0);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());

    // An inputs or outputs value of -1 adds no bus in that direction. The cases show that only
    // stereo or mono output with no input is accepted. A mono input, three outputs, or an empty
    // layout are all refused.
    struct Case { int inputs; int outputs; bool accepted; };
    for (const auto c : { Case { -1, 2, true }, Case { -1, 1, true }, Case { 1, 2, false }, Case { -1, 3, false },
                          Case { -1, -1, false } })
    {
        juce::AudioProcessor::BusesLayout layout;
        if (c.inputs >= 0)
            layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (c.inputs));
        if (c.outputs >= 0)
            layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (c.outputs));
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted) << c.inputs << " " << c.outputs;
    }

    EXPECT_EQ (processor.getAAXPluginIDForMainBusConfig ({}, juce::AudioChannelSet::stereo(), false), 1784897889);
    EXPECT_EQ (processor.getAAXPluginIDForMainBusConfig ({}, juce::AudioChannelSet::mono(), true), 1786339682);
}

//======================================================================================================================
// Kit

TEST (KrevoAudioProcessorKit, EverySynthHasSixteenVoicesAndFifteenNamedVariants)
{
    KrevoAudioProcessor processor;
    // Each sound's name is its track name followed by the variant index. For example, track 1
    // variant 3 is "Snare3".
    const char* names[] = { "Kick", "Snare", "HiHat1", "HiHat2", "Cymbal" };

    for (int track = 0; track < 5; ++track)
    {
        auto* synth = processor.getSynth (track);
        ASSERT_NE (synth, nullptr);
        EXPECT_EQ (synth->getNumVoices(), 16);
        ASSERT_EQ (synth->getNumSounds(), 15);

        for (int variant = 0; variant < 15; ++variant)
        {
            auto* sound = dynamic_cast<QuintelleOrvane::ClapSound*> (synth->getSound (variant).get());
            ASSERT_NE (sound, nullptr);
            EXPECT_EQ (sound->name, juce::String (names[track]) + juce::String (variant));
            EXPECT_GT (sound->length, 0);
            // Every variant is rooted on its track's current trigger note.
            EXPECT_EQ (sound->rootNote.load(), processor.triggerNotes[static_cast<size_t> (track)]);
        }
    }
}

TEST (KrevoAudioProcessorKit, SampleMemoryIsSharedBetweenTracksAndInstances)
{
    KrevoAudioProcessor first, second;
    // This returns channel 0's read pointer, so two equal results mean the two sounds read the
    // same sample memory.
    const auto data = [] (KrevoAudioProcessor& p, int track, int variant)
    {
        return dynamic_cast<QuintelleOrvane::ClapSound*> (p.getSynth (track)->getSound (variant).get())->data.getReadPointer (0);
    };

    EXPECT_EQ (data (first, 2, 7), data (first, 4, 7));    // Hi Hat 1 and Cymbal play noise1
    EXPECT_NE (data (first, 2, 7), data (first, 3, 7));    // Hi Hat 2 plays noise2
    EXPECT_EQ (data (first, 0, 3), data (second, 0, 3));   // one decoded copy per process
}

class KitNotes : public ProcessorAt48k, public ::testing::WithParamInterface<std::pair<int, bool>> {};

TEST_P (KitNotes, OnlyTheTriggerNotesSound)
{
    // With the sequencer off, only the note passed in can trigger a sound.
    processor.sequencerPower = false;
    renderBlock (processor, head, 64);   // let the master gain ramp settle from its start value
    const auto [note, sounds] = GetParam();

    // A full-velocity note at sample 0, then 4096 samples are rendered. A peak above 1e-3 counts
    // as sounding.
    auto block = renderBlock (processor, head, 4096, { { 0, noteOn (note, 127) } });
    EXPECT_TRUE (krevo::test::allFinite (block));
    EXPECT_EQ (krevo::test::peak (block) > 1.0e-3f, sounds) << "note " << note;
}

// Only the five default trigger notes sound. 72 is the default start note, yet with the sequencer
// off it produces no audio.
INSTANTIATE_TEST_SUITE_P (Notes, KitNotes, ::testing::Values (std::pair { 60, true }, std::pair { 62, true },
    std::pair { 64, true }, std::pair { 65, true }, std::pair { 67, true }, std::pair { 61, false },
    std::pair { 72, false }, std::pair { 36, false }));

TEST_F (ProcessorAt48k, ChangedTriggerNoteReRootsSoundsAndClock)
{
    // A single call updates three places: the root note of every sound on track 1, the
    // arpeggiator's note and triggerNotes.
    processor.setTriggerNote (1, 38);

    auto* sound = dynamic_cast<QuintelleOrvane::ClapSound*> (processor.getSynth (1)->getSound (0).get());
    EXPECT_EQ (sound->rootNote.load(), 38);
    EXPECT_EQ (processor.arpeggiator.notes[1].load(), 38);
    EXPECT_EQ (processor.triggerNotes[1], 38);
}

TEST_F (ProcessorAt48k, VelocitySwitchIsOnForAnyValueButZero)
{
    // The argument is a double, and any non-zero value switches velocity on.
    processor.setVelocityEnabled (0.5);
    EXPECT_TRUE (processor.velocityEnabled);
    processor.setVelocityEnabled (0.0);
    EXPECT_FALSE (processor.velocityEnabled);
}
} // namespace

TEST_F (ProcessorAt48k, ReActivationStartsSilentWithoutTheLastSessionsTails)
{
    // Full reverb gives a long tail. The tail must still be above 1e-3 in the sixth 512-sample
    // block, which proves that there is something to clear.
    processor.parameters[static_cast<size_t> (krevo::ParameterIndex::reverb)]->setValueNotifyingHost (1.0f);
    renderBlock (processor, head, 512, { { 0, noteOn (60) }, { 0, noteOn (64) } });
    for (int i = 0; i < 4; ++i)
        renderBlock (processor, head, 512);
    ASSERT_GT (krevo::test::peak (renderBlock (processor, head, 512)), 1.0e-3f);

    processor.releaseResources();
    processor.prepareToPlay (48000.0, 512);

    // The first block after releaseResources and prepareToPlay must be below 1e-6, so no voice or
    // reverb state survives re-preparation.
    EXPECT_LT (krevo::test::peak (renderBlock (processor, head, 512)), 1.0e-6f);
}
