#include "core/KrevoAudioProcessor.h"

#include "core/OrvaneParameter.h"
#include "tests/support/AudioChecks.h"
#include "tests/support/FakePlayHead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// The editor and the host change parameters, options and the pattern while the audio thread renders. Run under
// ThreadSanitizer this shows the hand-over is race-free; in a plain build it checks nothing breaks.
TEST (KrevoAudioProcessorThreads, MessageThreadChangesWhileAudioRenders)
{
    KrevoAudioProcessor processor;
    krevo::test::FakePlayHead head;
    head.playing = true;
    processor.setPlayHead (&head);
    processor.prepareToPlay (48000.0, 128);

    std::atomic<bool> done { false };
    std::atomic<bool> finite { true };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);

        for (int block = 0; block < 3000; ++block)
        {
            midi.clear();
            processor.processBlock (buffer, midi);
            head.ppq = block * 128 / 48000.0 * 2.0;
            if (! krevo::test::allFinite (buffer))
                finite = false;
        }

        done = true;
    });

    for (int round = 0; ! done; ++round)
    {
        const auto v = static_cast<float> (round % 100) / 100.0f;
        for (auto* parameter : processor.parameters)
            parameter->setValueNotifyingHost (parameter->getParameterIndex() == 31 ? 0.0f : v);

        processor.trackMuted[static_cast<size_t> (round % 5)] = round % 3 == 0;
        processor.filterEnabled = round % 2 == 0;
        processor.currentRate = round % 6;
        processor.stepperTriplet = round % 4 == 0;
        processor.sequencerPower = round % 7 != 0;
        processor.startWithKey = round % 5 == 0;
        processor.arpReset = round % 2 == 1;
        processor.arpeggiator.steps[round % 5][round % 32] = round % 2 == 0;
        processor.arpeggiator.numSteps = 1 + round % 32;
        processor.setTriggerNote (round % 5, 36 + round % 40);
        processor.setVelocityEnabled (round % 2);
        processor.setOneShot (round % 3 != 0);

        if (round % 50 == 0)
            processor.buildSounds();   // replaces every sound while voices may be playing them
        std::this_thread::yield();
    }

    audio.join();
    EXPECT_TRUE (finite.load());
}

// The Run button on the message thread while the audio thread renders short blocks: each click must start its
// run whole (power, free run and rewind together), whatever the audio thread had read when the click came. A
// click taken halfway was lost: the audio thread saw the run with the power still off and ended it.
TEST (KrevoAudioProcessorThreads, EveryRunClickStartsAWholeRun)
{
    KrevoAudioProcessor processor;
    krevo::test::FakePlayHead head; // stopped: the runs are free runs
    processor.setPlayHead (&head);
    processor.prepareToPlay (48000.0, 16);
    processor.parameters[krevo::ParameterIndex::bypass]->setValueNotifyingHost (1.0f); // only the clock matters
    processor.arpReset = true;
    for (int track = 0; track < KrevoAudioProcessor::numTracks; ++track)
        for (int step = 0; step < KrevoAudioProcessor::numSteps; ++step)
            processor.arpeggiator.steps[track][step] = track == 0;

    const auto kick = processor.arpeggiator.notes[0].load();
    std::atomic<int> clicks { 0 }; // Run clicks made; counted before each click
    std::atomic<int> runsHeard { 0 }; // clicks whose run the audio thread has heard begin
    std::atomic<int> blocks { 0 };
    std::atomic<int> firstStepsNotZero { 0 };
    std::atomic<bool> done { false };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 16);
            juce::MidiBuffer midi;

            while (! done)
            {
                processor.processBlock (buffer, midi);
                const auto click = clicks.load();

                if (click > runsHeard.load())
                    for (const auto metadata : processor.getClockNotes())
                        if (metadata.getMessage().isNoteOn() && metadata.getMessage().getNoteNumber() == kick)
                        {
                            if (processor.arpeggiator.currentStep.load() != 0)
                                ++firstStepsNotZero;
                            runsHeard = click;
                            break;
                        }

                ++blocks;
            }
        });

    const auto waitFor = [] (auto&& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        while (! condition() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        return condition();
    };

    for (int round = 0; round < 1000; ++round)
    {
        processor.sequencerPower = false; // so each click has to switch the power on as well
        const auto before = blocks.load();
        ASSERT_TRUE (waitFor ([&] { return blocks.load() > before + 2; }));

        ++clicks;
        EXPECT_TRUE (processor.startOrStopRun (true));
        const auto heard = waitFor ([&] { return runsHeard.load() == clicks.load(); });
        processor.startOrStopRun (false);
        if (! heard)
        {
            ADD_FAILURE() << "the run of click " << clicks.load() << " never started";
            break;
        }
    }

    done = true;
    audio.join();
    EXPECT_EQ (firstStepsNotZero.load(), 0);
}
} // namespace
