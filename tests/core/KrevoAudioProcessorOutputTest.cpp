// The instrument's exact output for a table of busy settings, pinned by a hash of every sample's bits. Work that
// only makes rendering faster must leave these hashes alone; a change to the sound itself updates them on purpose
// (the failure message prints the new value). The random draws are seeded, so every run renders the same bits.
#include "core/KrevoAudioProcessor.h"

#include "core/OrvaneParameter.h"
#include "engine/ClapSynth.h"
#include "engine/ClapVoice.h"
#include "tests/support/FakePlayHead.h"
#include "tests/support/SampleHash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
struct OutputCase
{
    const char* name;
    int blockSize;
    int preparedBlockSize;   // a host may pass longer blocks than it announced
    int numChannels;
    int rate;                // step rate index; 4 is 1/16, 5 is 1/32
    bool everyTrackEveryStep;
    float pitch;             // every track's "Pitch"; 0.5 is no shift
    bool panMoving;          // every track's "Pan" moves each block
    float effectAmount;      // "Drive", "Reverb" and "Compressor"
    std::uint64_t expectedHash;
};

constexpr double sampleRate = 48000.0;
constexpr int numFrames = 96000;   // two seconds
constexpr int hiHat2Note = 65; // the kit's default note for Hi Hat 2

/** The benchmark's busy scenario (140 bpm, Hi Hat 2 on every step, decays at maximum, filter 0.6 with its cutoff
    moving every block, resonance 0.5), varied by the row; each rendered block and the clock's notes in it go to
    onBlock. */
template <typename OnBlock>
void renderCase (const OutputCase& row, OnBlock&& onBlock)
{
    KrevoAudioProcessor processor;
    krevo::test::FakePlayHead head;
    head.playing = true;
    head.bpm = 140.0;
    processor.setPlayHead (&head);
    processor.prepareToPlay (sampleRate, row.preparedBlockSize);
    processor.arpeggiator.setSeedSource ([] { return juce::int64 { 1234 }; });

    for (int track = 0; track < KrevoAudioProcessor::numTracks; ++track)
    {
        auto* synth = processor.getSynth (track);
        for (int i = 0; i < synth->getNumVoices(); ++i)
            dynamic_cast<QuintelleOrvane::ClapVoice&> (*synth->getVoice (i))
                .setRandomSource ([random = juce::Random (track * 100 + i + 1)]() mutable { return random.nextFloat(); });
    }

    processor.currentRate = row.rate;
    for (int track = 0; track < KrevoAudioProcessor::numTracks; ++track)
        for (int step = 0; step < KrevoAudioProcessor::numSteps; ++step)
            if (track == 3 || row.everyTrackEveryStep)
                processor.arpeggiator.steps[track][step] = true;

    const auto set = [&] (int index, float value) { processor.parameters[static_cast<size_t> (index)]->setValueNotifyingHost (value); };

    for (int track = 0; track < KrevoAudioProcessor::numTracks; ++track)
    {
        set (5 * track + 2, row.pitch);
        set (5 * track + 3, 1.0f);
    }

    set (krevo::ParameterIndex::filterCutoff, 0.6f);
    set (krevo::ParameterIndex::filterResonance, 0.5f);
    for (const auto index : { krevo::ParameterIndex::drive, krevo::ParameterIndex::reverb, krevo::ParameterIndex::compressor })
        set (index, row.effectAmount);

    juce::AudioBuffer<float> buffer (row.numChannels, row.blockSize);
    juce::MidiBuffer midi;

    for (int block = 0; block * row.blockSize < numFrames; ++block)
    {
        processor.parameters[krevo::ParameterIndex::filterCutoff]->setValue (0.6f + 0.2f * static_cast<float> ((block % 64) - 32) / 32.0f);

        if (row.panMoving)
            for (int track = 0; track < KrevoAudioProcessor::numTracks; ++track)
                processor.parameters[static_cast<size_t> (5 * track + 1)]->setValue (static_cast<float> ((block + 7 * track) % 41) / 40.0f);

        processor.processBlock (buffer, midi);
        head.ppq += row.blockSize / sampleRate * head.bpm / 60.0;

        onBlock (buffer, block * row.blockSize, processor.getClockNotes());
    }
}

const OutputCase outputCases[] = {
    OutputCase { "BusyIn64", 64, 64, 2, 4, false, 0.5f, false, 0.5f, 0x707b2fc75974a729ull },
    OutputCase { "BusyIn512", 512, 512, 2, 4, false, 0.5f, false, 0.5f, 0x5f2bef426414633dull },
    OutputCase { "PitchedDownPanMoving", 128, 128, 2, 4, false, 0.3f, true, 0.5f, 0xaaa6cc540ba0834dull },
    OutputCase { "PitchedUpEveryTrack", 256, 256, 2, 4, true, 0.8f, false, 0.5f, 0xf5a06ee62796caeaull },
    OutputCase { "StealingAt32nds", 256, 256, 2, 5, true, 0.5f, true, 0.5f, 0x0bf6508bf5805517ull },
    OutputCase { "MonoOddBlocks", 100, 100, 1, 4, true, 0.5f, false, 0.5f, 0x0bc89b1a86b01dbfull },
    OutputCase { "LongerThanPrepared", 1000, 256, 2, 4, true, 0.45f, false, 0.5f, 0xf9cea21de006b93cull },
    OutputCase { "EffectsAtMaximum", 512, 512, 2, 4, true, 0.5f, true, 1.0f, 0xec8de54fb91e83daull },
    OutputCase { "EffectsOff", 512, 512, 2, 4, true, 0.5f, false, 0.0f, 0x20c68de35698e5f1ull },
};

class KrevoAudioProcessorOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P (KrevoAudioProcessorOutput, RendersTheSameBitsAsBefore)
{
    const auto& row = GetParam();
    krevo::test::SampleHash hash;
    auto peak = 0.0f;
    std::vector<int> hiHatOnsets;

    renderCase (row,
                [&] (const juce::AudioBuffer<float>& block, int firstSample, const juce::MidiBuffer& clockNotes)
                {
                    for (int channel = 0; channel < block.getNumChannels(); ++channel)
                        hash.add (block.getReadPointer (channel), block.getNumSamples());

                    peak = std::max (peak, block.getMagnitude (0, block.getNumSamples()));

                    for (const auto metadata : clockNotes)
                        if (const auto message = metadata.getMessage();
                            message.isNoteOn() && message.getNoteNumber() == hiHat2Note)
                            hiHatOnsets.push_back (firstSample + metadata.samplePosition);
                });

    // A basis for the hash: Hi Hat 2 plays every step, so it sounds once per step, at the first sample at or after
    // the step's boundary (140 bpm at 48 kHz), and the mix is loud but not overloaded.
    const auto samplesPerStep = sampleRate * 60.0 / 140.0 * 4.0 * (row.rate == 5 ? 1.0 / 32.0 : 1.0 / 16.0);
    std::vector<int> grid;
    for (int k = 0; k * samplesPerStep < numFrames; ++k)
        grid.push_back (static_cast<int> (std::ceil (k * samplesPerStep)));
    ASSERT_EQ (hiHatOnsets.size(), grid.size());
    for (size_t k = 0; k < grid.size(); ++k)
        EXPECT_NEAR (hiHatOnsets[k], grid[k], 1) << "step " << k;

    EXPECT_GT (peak, 0.1f);   // the pattern really played
    EXPECT_LT (peak, 4.0f);

    EXPECT_EQ (hash.value, row.expectedHash) << "the output changed; its hash is now " << hash.text();
}

INSTANTIATE_TEST_SUITE_P (BusyPatterns, KrevoAudioProcessorOutput, ::testing::ValuesIn (outputCases),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
