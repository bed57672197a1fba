// A drum track renders some voices side by side; the output must be bit for bit what rendering every voice on its
// own, in voice order, gives. Two identical tracks get the same notes and setting changes: one renders as the
// instrument does, the other voice after voice.
#include "engine/ClapSynth.h"
#include "engine/ClapVoice.h"

#include "tests/engine/SyntheticSound.h"

#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

using QuintelleOrvane::ClapSynth;
using QuintelleOrvane::ClapVoice;

namespace
{
constexpr int numVoices = 16;

std::vector<float> noise (int length, int seed)
{
    juce::Random random (seed);
    std::vector<float> samples (static_cast<size_t> (length));
    for (auto& s : samples)
        s = random.nextFloat() * 2.0f - 1.0f;
    return samples;
}

/** Sounds of very different lengths, so that voices run out of sample data inside blocks and at block edges. */
std::unique_ptr<ClapSynth> makeTrack (float decay, float sustain, bool oneShot)
{
    auto synth = std::make_unique<ClapSynth>();

    for (int v = 0; v < numVoices; ++v)
    {
        auto* voice = new ClapVoice();
        voice->setRandomSource ([random = juce::Random (v + 1)]() mutable { return random.nextFloat(); });
        voice->setOneShot (oneShot);
        voice->setDecay (decay * static_cast<float> (1 + v % 5));
        voice->setSustain (sustain);
        voice->setRelease (0.01f * static_cast<float> (v % 4));
        voice->setPan (static_cast<float> (v) / numVoices);
        synth->addVoice (voice);
    }

    const int lengths[] = { 40, 700, 3000, 9000, 20000 };
    for (int i = 0; i < ClapSynth::numVariants; ++i)
        synth->addSound (krevo::test::makeSound (noise (lengths[i % 5] + i, i), 60, 44100.0, 10.0, "Noise" + juce::String (i)));

    synth->setCurrentPlaybackSampleRate (48000.0);
    return synth;
}

struct LanesCase
{
    const char* name;
    float decay;       // in samples, times 1..5 by voice
    float sustain;     // above 0: decays end in sustain inside blocks
    bool oneShot;      // false: note-offs start releases that end inside blocks
    int maxBlockSize;
};

class VoiceLanes : public ::testing::TestWithParam<LanesCase> {};
} // namespace

TEST_P (VoiceLanes, RenderTheSameBitsAsVoicesOneByOne)
{
    const auto& row = GetParam();
    const auto lanes = makeTrack (row.decay, row.sustain, row.oneShot);
    const auto oneByOne = makeTrack (row.decay, row.sustain, row.oneShot);

    juce::Random events (7);
    juce::AudioBuffer<float> rendered (2, row.maxBlockSize), expected (2, row.maxBlockSize);
    const juce::MidiBuffer noMidi;
    auto soundingBlocks = 0;

    for (int block = 0; block < 1500; ++block)
    {
        // the same notes and setting changes for both tracks
        const auto what = events.nextInt (100);
        const auto voiceIndex = events.nextInt (numVoices);
        const auto value = events.nextFloat();

        for (auto* synth : { lanes.get(), oneByOne.get() })
        {
            auto& voice = dynamic_cast<ClapVoice&> (*synth->getVoice (voiceIndex));
            if (what < 40)
                synth->noteOn (1, 60, value);
            else if (what < 46)
                synth->noteOff (1, 60, 0.0f, true);
            else if (what < 49)
                voice.setPan (value);      // a moving pan keeps a voice out of the lanes for a while
            else if (what < 52)
                voice.setPitch (value);
            else if (what < 54)
                voice.gainRamp.setTarget (value);
        }

        const auto n = 1 + events.nextInt (row.maxBlockSize);
        rendered.clear();
        expected.clear();

        lanes->renderNextBlock (rendered, noMidi, 0, n);
        for (int v = 0; v < numVoices; ++v)
            oneByOne->getVoice (v)->renderNextBlock (expected, 0, n);

        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (std::memcmp (rendered.getReadPointer (ch), expected.getReadPointer (ch), sizeof (float) * static_cast<size_t> (n)), 0)
                << "block " << block << ", channel " << ch;

        soundingBlocks += rendered.getMagnitude (0, n) > 0.0f ? 1 : 0;
    }

    EXPECT_GT (soundingBlocks, 1000);   // the voices really played
}

INSTANTIATE_TEST_SUITE_P (Tracks, VoiceLanes,
    ::testing::Values (LanesCase { "LongOneShotsInBlocksOf512", 40000.0f, 0.0f, true, 512 },
                       LanesCase { "DecaysEndingInSustain", 2000.0f, 0.4f, false, 256 },
                       LanesCase { "ReleasesInShortBlocks", 20000.0f, 0.6f, false, 48 }),
    [] (const auto& info) { return std::string (info.param.name); });
