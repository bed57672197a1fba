// processBlock must not touch the heap once prepared. operator new alone is not enough to watch: JUCE's buffers
// grow through malloc and realloc, which the test support's allocation counter counts as well.
#include "core/KrevoAudioProcessor.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/AudioChecks.h"
#include "tests/support/FakePlayHead.h"
#include "tests/support/Sanitizers.h"

#include <gtest/gtest.h>

namespace
{
using krevo::test::FakePlayHead;

struct RealtimeCase
{
    const char* name;
    int blockSize;
    int numChannels;
    bool everyStepOfEveryTrack;   // dense enough that the synthesisers must steal voices
};

class ProcessBlockHeap : public ::testing::TestWithParam<RealtimeCase> {};

TEST_P (ProcessBlockHeap, BusyPatternWithAutomationAllocatesNothing)
{
    if (KREVO_TEST_SANITIZED)
        GTEST_SKIP() << "the sanitizer owns the allocator, so heap calls cannot be counted";

    const auto blockSize = GetParam().blockSize;
    KrevoAudioProcessor processor;
    FakePlayHead head;
    head.playing = true;
    head.bpm = 140.0;
    processor.setPlayHead (&head);
    processor.prepareToPlay (48000.0, blockSize);

    // the busy scenario: 1/16, the default pattern plus Hi Hat 2 on every step, decays at maximum
    processor.currentRate = GetParam().everyStepOfEveryTrack ? 5 : 4;
    for (int track = 0; track < 5; ++track)
    {
        processor.arpeggiator.randomizeEveryCycle[track] = track == 1;   // re-draws run on the audio thread
        for (int step = 0; step < 32; ++step)
            if (track == 3 || GetParam().everyStepOfEveryTrack)
                processor.arpeggiator.steps[track][step] = true;
    }

    for (const auto index : { 3, 8, 13, 18, 23 })
        processor.parameters[static_cast<size_t> (index)]->setValueNotifyingHost (1.0f);
    for (const auto index : { 26, 27, 28, 29 })
        processor.parameters[static_cast<size_t> (index)]->setValueNotifyingHost (0.5f);

    juce::AudioBuffer<float> buffer (GetParam().numChannels, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (8192);

    const auto numBlocks = static_cast<int> (4.0 * 48000.0 / blockSize);
    std::size_t calls = 0;
    float loudest = 0.0f;

    for (int block = 0; block < numBlocks; ++block)
    {
        // host notes now and then, a transport jump, stops and key-mode stretches
        midi.clear();
        if (block % 40 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + (block / 40) % 8, (juce::uint8) 100), 0);
        head.playing = (block / 200) % 4 != 3;
        if (block % 500 == 250)
            head.ppq = 0.0;
        processor.startWithKey = (block / 300) % 2 == 1;

        {
            const krevo::test::AllocationCounter counter;
            const auto phase = static_cast<float> (block % 100) / 100.0f;

            // automation arrives on the audio thread, as a CLAP host delivers it
            processor.parameters[25]->setValue (0.3f + 0.6f * phase);
            processor.parameters[0]->setValue (phase);
            processor.parameters[6]->setValue (1.0f - phase);
            processor.parameters[12]->setValue (phase);
            processor.parameters[18]->setValue (phase);
            processor.parameters[30]->setValue (0.5f + 0.5f * phase);
            processor.parameters[9]->setValue (block % 50 == 0 ? 1.0f : 0.0f);

            processor.processBlock (buffer, midi);
            calls += counter.count();
        }

        head.ppq += blockSize / 48000.0 * head.bpm / 60.0;
        ASSERT_TRUE (krevo::test::allFinite (buffer));
        loudest = std::max (loudest, krevo::test::peak (buffer));
    }

    EXPECT_EQ (calls, 0u);
    EXPECT_GT (loudest, 0.01f);   // the scenario really played
}

TEST (ProcessBlockHeap, AMonoBlockLongerThanPreparedHandsEachPieceItsNotesWithoutAllocating)
{
    if (KREVO_TEST_SANITIZED)
        GTEST_SKIP() << "the sanitizer owns the allocator, so heap calls cannot be counted";

    // a caller that passes 16 times the block it announced, with a flood of kicks in the last 256 samples only
    KrevoAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (1, 4096);
    juce::MidiBuffer midi;
    constexpr int kicks = 4000;
    midi.ensureSize (kicks * 9);
    for (int i = 0; i < kicks; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3840 + i * 256 / kicks);

    std::size_t allocations = 0;
    {
        const krevo::test::AllocationCounter counter;
        processor.processBlock (buffer, midi);
        allocations = counter.count();
    }

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (buffer.getMagnitude (0, 0, 3840), 0.0f);
    EXPECT_GT (buffer.getMagnitude (0, 3840, 256), 0.01f);
}

// "Stealing" fills every step of every track at 1/32 with the longest decays, so the synthesisers run out of voices.
INSTANTIATE_TEST_SUITE_P (Blocks, ProcessBlockHeap, ::testing::Values (
    RealtimeCase { "Stereo64", 64, 2, false }, RealtimeCase { "Stereo512", 512, 2, false },
    RealtimeCase { "Mono256", 256, 1, false }, RealtimeCase { "Stealing", 64, 2, true }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
