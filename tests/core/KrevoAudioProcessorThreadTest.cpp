#include "core/KrevoAudioProcessor.h"

#include "tests/support/AudioChecks.h"
#include "tests/support/FakePlayHead.h"

#include <gtest/gtest.h>

#include <atomic>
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
} // namespace
