/*
 * Tests ClapSynth, a round-robin drum synth, with ClapVoice voices and ClapSound variants built by
 * the test helper makeSound. Helpers add voices and variants, find the variant the newest active
 * voice plays, count active voices and render a MIDI buffer into a throwaway stereo block. The
 * DrumTrack fixture mirrors an instrument track: 16 one-shot voices and ClapSynth::numVariants
 * sounds at root 60. Tests cover variant cycling, a turn shared across tracks, stealing, MIDI
 * dispatch, chokes, sound trimming, allocation-free rendering and setters racing the renderer.
 */
#include "engine/ClapSynth.h"

#include <array>
#include <atomic>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/ClapVoice.h"
#include "tests/engine/SyntheticSound.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/AudioChecks.h"

using QuintelleOrvane::ClapSound;
using QuintelleOrvane::ClapSynth;
using QuintelleOrvane::ClapVoice;

namespace
{
// The decay of 44100 lasts far longer than any block these tests render (a decay of 1000 frees a
// voice after about 1000 samples in ClapVoiceTest), so voices keep sounding unless stopped.
void addVoices (ClapSynth& synth, int count, bool oneShot)
{
    for (int i = 0; i < count; ++i)
    {
        auto* voice = new ClapVoice();
        voice->setOneShot (oneShot);
        voice->setDecay (44100.0f);
        synth.addVoice (voice);
    }
}

// Each variant is one second of constant samples at 44.1 kHz with a 10-second maximum, named
// Variant0, Variant1 and so on, all answering rootNote.
void addVariants (ClapSynth& synth, int count, int rootNote)
{
    for (int i = 0; i < count; ++i)
        synth.addSound (krevo::test::makeSound (krevo::test::constantSamples (44100), rootNote, 44100.0, 10.0,
                                                "Variant" + juce::String (i)));
}

/** Index in the synth's sound list of the sound the newest note plays, or -1 when no voice plays. */
int variantOfNewestNote (ClapSynth& synth)
{
    // A voice replaces the current pick when it was not started before it, so among active voices
    // the one started last wins.
    juce::SynthesiserVoice* newest = nullptr;
    for (int v = 0; v < synth.getNumVoices(); ++v)
    {
        auto* voice = synth.getVoice (v);
        if (voice->isVoiceActive() && (newest == nullptr || voice->wasStartedBefore (*newest) == false))
            newest = voice;
    }

    if (newest == nullptr)
        return -1;

    // Maps the voice's sound back to its index by comparing pointers; a sound no longer in the
    // list also gives -1.
    for (int s = 0; s < synth.getNumSounds(); ++s)
        if (synth.getSound (s) == newest->getCurrentlyPlayingSound())
            return s;

    return -1;
}

int activeVoices (ClapSynth& synth)
{
    int count = 0;
    for (int v = 0; v < synth.getNumVoices(); ++v)
        count += synth.getVoice (v)->isVoiceActive() ? 1 : 0;
    return count;
}

// Renders from sample 0 so MIDI timestamps match buffer positions; the audio is thrown away and
// only voice state matters.
void renderMidi (ClapSynth& synth, const juce::MidiBuffer& midi, int numSamples = 64)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    synth.renderNextBlock (buffer, midi, 0, numSamples);
}

/** A drum track as the instrument builds it: 16 voices, 15 variants answering one note. */
class DrumTrack : public ::testing::Test
{
protected:
    void SetUp() override
    {
        addVoices (synth, 16, true);
        // The fixture doc says 15 variants, and the cycling test expects hit % 15, which matches
        // numVariants being 15.
        addVariants (synth, ClapSynth::numVariants, 60);
        synth.setCurrentPlaybackSampleRate (44100.0);
    }

    ClapSynth synth;
};
} // namespace

TEST_F (DrumTrack, SixteenHitsCycleThroughTheVariantsAndWrap)
{
    for (int hit = 0; hit < 16; ++hit)
    {
        synth.noteOn (1, 60, 1.0f);
        // Hits 0..14 play variants 0..14; hit 15 wraps back to variant 0.
        EXPECT_EQ (variantOfNewestNote (synth), hit % 15) << "hit " << hit;
    }
}

TEST (ClapSynthRoundRobin, NotesOfOtherTracksMoveTheTurnOn)
{
    ClapSynth kick, snare;
    for (auto* synth : { &kick, &snare })
    {
        addVoices (*synth, 16, true);
        synth->setCurrentPlaybackSampleRate (44100.0);
    }
    addVariants (kick, 15, 60);
    addVariants (snare, 15, 62);

    // every synth receives every event of the block, as the render hands the same buffer to all five
    std::vector<int> kickVariants, snareVariants;
    // Both synths get every note, so each note-on moves both turns. Kick plays variant 0 on the
    // first 60. The 62 moves both turns, so the snare plays variant 1. Kick's second 60 then plays
    // variant 2.
    for (const int note : { 60, 62, 60 })
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);
        renderMidi (kick, midi);
        renderMidi (snare, midi);
        (note == 60 ? kickVariants : snareVariants).push_back (variantOfNewestNote (note == 60 ? kick : snare));
    }

    EXPECT_EQ (kickVariants, (std::vector<int> { 0, 2 }));
    EXPECT_EQ (snareVariants, (std::vector<int> { 1 }));
}

TEST (ClapSynthRoundRobin, StaysInsideListsOfAnyLength)
{
    for (const int count : { 1, 2, 7, 14, 15, 16 })
    {
        SCOPED_TRACE (count);
        ClapSynth synth;
        addVoices (synth, 16, true);
        addVariants (synth, count, 60);
        synth.setCurrentPlaybackSampleRate (44100.0);

        for (int hit = 0; hit < 40; ++hit)
        {
            synth.noteOn (1, 60, 1.0f);
            // The turn wraps at 15 whatever the list length and is then folded into the list. For
            // count 7 at hit 16: 16 % 15 = 1, then 1 % 7 = 1. For count 16, hit 15 gives 0, so the
            // sixteenth variant is never chosen.
            ASSERT_EQ (variantOfNewestNote (synth), (hit % 15) % count) << "hit " << hit;
        }
    }
}

TEST (ClapSynthRoundRobin, WithoutSoundsANoteDoesNothing)
{
    ClapSynth synth;
    addVoices (synth, 2, true);
    synth.setCurrentPlaybackSampleRate (44100.0);
    synth.noteOn (1, 60, 1.0f);
    EXPECT_EQ (activeVoices (synth), 0);
    // With an empty sound list the turn stays at 0, so it does not advance when no sound exists.
    EXPECT_EQ (synth.getRoundRobin(), 0);
}

TEST_F (DrumTrack, RestrikeStopsTheSoundingVoiceAndStartsAnother)
{
    // Held voices, so the restrike's release is what stops the first voice rather than its decay.
    for (int v = 0; v < synth.getNumVoices(); ++v)
        dynamic_cast<ClapVoice*> (synth.getVoice (v))->setOneShot (false);

    synth.noteOn (1, 60, 1.0f);
    synth.noteOn (1, 60, 1.0f);
    EXPECT_EQ (activeVoices (synth), 2);

    renderMidi (synth, {});
    // The restrike leaves the second voice on variant 1.
    EXPECT_EQ (activeVoices (synth), 1);   // the first one was released and freed itself
    EXPECT_EQ (variantOfNewestNote (synth), 1);
}

TEST_F (DrumTrack, MoreNotesThanVoicesStealTheOldest)
{
    for (int hit = 0; hit < 17; ++hit)
        synth.noteOn (1, 60, 1.0f);

    // The 17th hit finds every voice busy and steals one, so the count stays at 16 and the newest
    // voice plays variant 16 % 15 = 1.
    EXPECT_EQ (activeVoices (synth), 16);
    EXPECT_EQ (variantOfNewestNote (synth), 16 % 15);
    renderMidi (synth, {});
    // The 44100-sample decay outlasts the 64-sample render, so all 16 are still active.
    EXPECT_EQ (activeVoices (synth), 16);
}

TEST_F (DrumTrack, StealsTheOldestVoiceWithoutAllocating)
{
    for (int hit = 0; hit < 16; ++hit)
        synth.noteOn (1, 60, 1.0f);
    // Voice 0 took the first hit, so it is the oldest before the stealing note-on.
    auto* oldest = synth.getVoice (0);
    ASSERT_EQ (activeVoices (synth), 16);

    const krevo::test::AllocationCounter counter;
    // The counter covers only the note-on that steals, showing the steal path does no heap
    // allocation.
    synth.noteOn (1, 60, 1.0f);
    EXPECT_EQ (counter.count(), 0u);

    // Every other voice now reports starting before voice 0, so voice 0 is the one that was taken
    // and restarted.
    for (int v = 1; v < synth.getNumVoices(); ++v)
        EXPECT_TRUE (synth.getVoice (v)->wasStartedBefore (*oldest)) << "voice " << v;
}

TEST_F (DrumTrack, PassesOverSystemExclusiveWithoutAllocatingAndTakesEachEventOnce)
{
    // hits at 0 and 40 around a long system-exclusive message, and one past the rendered range
    juce::MidiBuffer midi;
    // A 64-byte system-exclusive message: start and end status bytes with zeros between.
    std::array<juce::uint8, 64> sysex {};
    sysex.front() = 0xf0;
    sysex.back() = 0xf7;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    midi.addEvent (sysex.data(), static_cast<int> (sysex.size()), 10);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 40);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 100);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();

    std::size_t allocations = 0;
    {
        const krevo::test::AllocationCounter counter;
        synth.renderNextBlock (buffer, midi, 0, 64);
        // The counter is scoped to the render alone, so building the MIDI buffer above is not
        // counted.
        allocations = counter.count();
    }

    EXPECT_EQ (allocations, 0u);
    // Expects a turn of 3, one per note-on in the buffer, the event at 100 included; the
    // system-exclusive message does not move it.
    EXPECT_EQ (synth.getRoundRobin(), 3);
    // Samples 40..63 carry sound, so the hit at 40 starts inside the block after the long message.
    EXPECT_GT (buffer.getMagnitude (0, 40, 24), 0.0f);
}

TEST (ClapSynthStealing, SparesTheLowestAndHighestHeldNotes)
{
    ClapSynth synth;
    addVoices (synth, 3, true);
    synth.setCurrentPlaybackSampleRate (44100.0);
    for (const int root : { 40, 50, 70, 45 })
    {
        // Clearing before each note leaves exactly one sound, at that note's own root, so each
        // note-on finds a sound to play.
        synth.clearSounds();
        addVariants (synth, 1, root);
        synth.noteOn (1, root, 1.0f);
    }

    // 40 (lowest, oldest) and 70 (highest) are held, so the 50 voice is the one taken for 45
    std::multiset<int> playing;
    for (int v = 0; v < synth.getNumVoices(); ++v)
        playing.insert (synth.getVoice (v)->getCurrentlyPlayingNote());
    EXPECT_EQ (playing, (std::multiset<int> { 40, 45, 70 }));
}

TEST_F (DrumTrack, DispatchesMidiAsADrumTrackExpects)
{
    // All Sound Off fades out over the choke time, longer than one 64-sample block
    struct Case
    {
        const char* name;
        juce::MidiMessage message;
        int activeAfter;
        // Blocks default to 64 samples; the All Sound Off row needs 128 to cover its fade.
        int samples = 64;
    };
    const Case cases[] = {
        { "NoteOnVelocityZeroIsNoteOff", juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (0)), 0 },
        { "AllNotesOff", juce::MidiMessage::allNotesOff (1), 0 },
        { "AllSoundOff", juce::MidiMessage::allSoundOff (1), 0, 128 },
        { "PitchWheelChangesNothing", juce::MidiMessage::pitchWheel (1, 16000), 1 },
        { "ProgramChangeIgnored", juce::MidiMessage::programChange (1, 5), 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from held voices, all released and rendered once so none is left over
        // from the previous case.
        for (int v = 0; v < synth.getNumVoices(); ++v)
            dynamic_cast<ClapVoice*> (synth.getVoice (v))->setOneShot (false);
        synth.allNotesOff (0, false);
        renderMidi (synth, {});

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
        renderMidi (synth, midi);
        auto* voice = dynamic_cast<ClapVoice*> (synth.getVoice (0));
        // Kept so the surviving rows can show the message left the pitch untouched.
        const auto ratioBefore = voice->getPlaybackRatio();

        juce::MidiBuffer second;
        second.addEvent (c.message, 0);
        renderMidi (synth, second, c.samples);
        EXPECT_EQ (activeVoices (synth), c.activeAfter);
        if (c.activeAfter == 1)
        {
            // Only rows that leave the voice sounding check the ratio, since a freed voice's ratio
            // says nothing.
            EXPECT_EQ (voice->getPlaybackRatio(), ratioBefore);
        }
    }
}

TEST_F (DrumTrack, AChokeEndsOneShotVoicesWithinTheChokeTimeWithoutAClick)
{
    // One-shot voices ignore note-offs. A choke of their key, of every key, or MIDI All Sound Off on any channel
    // ends them within ClapVoice::chokeSeconds (89 samples here), faded rather than cut.
    struct Case
    {
        const char* name;
        int chokedKey;
        std::optional<juce::MidiMessage> message;
        bool ends;
    };
    const Case cases[] = {
        { "ChokeOfItsKey", 60, std::nullopt, true },
        { "ChokeOfAnotherKey", 61, std::nullopt, false },
        { "ChokeOfEveryKey", -1, std::nullopt, true },
        { "AllSoundOffOnAnotherChannel", 0, juce::MidiMessage::allSoundOff (9), true },
        { "AllNotesOffLetsItRing", 0, juce::MidiMessage::allNotesOff (1), false },
        { "NoteOffLetsItRing", 0, juce::MidiMessage::noteOff (1, 60), false },
    };
    // The choke fade length rounded up to whole samples, so a block of this size covers the whole
    // fade.
    const auto fadeSamples = static_cast<int> (std::ceil (ClapVoice::chokeSeconds * 44100.0));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        synth.chokeNotes (-1);
        // Chokes every key and renders twice the fade so no voice from the previous case is left.
        renderMidi (synth, {}, 2 * fadeSamples);
        ASSERT_EQ (activeVoices (synth), 0);

        juce::MidiBuffer start;
        start.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
        renderMidi (synth, start);

        juce::MidiBuffer stop;
        // MIDI cases put their message at sample 0 of the fade block; the others choke directly
        // before that block renders.
        if (c.message.has_value())
            stop.addEvent (*c.message, 0);
        else
            synth.chokeNotes (c.chokedKey);

        juce::AudioBuffer<float> fade (2, fadeSamples), after (2, 64);
        fade.clear();
        after.clear();
        synth.renderNextBlock (fade, stop, 0, fadeSamples);
        synth.renderNextBlock (after, {}, 0, 64);

        EXPECT_GT (std::abs (fade.getSample (0, 0)), 0.05f) << "faded, not cut at once";
        EXPECT_EQ (activeVoices (synth), c.ends ? 0 : 1);
        if (c.ends)
        {
            // Halfway through the fade the level is under half the starting level, so the voice
            // ramps down rather than holding and cutting.
            EXPECT_LT (std::abs (fade.getSample (0, fadeSamples / 2)), 0.5f * std::abs (fade.getSample (0, 0)));
            EXPECT_EQ (after.getMagnitude (0, 64), 0.0f);
        }
        else
        {
            // Voices that are not ended still sound in the block after the fade.
            EXPECT_GT (after.getMagnitude (0, 64), 0.05f);
        }
    }
}

TEST (ClapSound, KeepsAtMostItsMaximumLength)
{
    struct Case { const char* name; int samples; double rate; double maxSeconds; int length; };
    // The kept length is the smaller of the sample count and rate × maxSeconds. For example,
    // 176400 samples at 44100 with a 1-second maximum keep 44100. A zero rate, no samples or a NaN
    // maximum keep nothing.
    for (const auto& c : { Case { "FourSecondsOfTen", 176400, 44100.0, 10.0, 176400 },
                           Case { "FourSecondsCutToOne", 176400, 44100.0, 1.0, 44100 },
                           Case { "NoRate", 1000, 0.0, 10.0, 0 }, Case { "NoSamples", 0, 44100.0, 10.0, 0 },
                           Case { "NaNMaximum", 1000, 44100.0, std::nan (""), 0 } })
    {
        SCOPED_TRACE (c.name);
        juce::ReferenceCountedObjectPtr<ClapSound> sound (
            krevo::test::makeSound (krevo::test::constantSamples (c.samples, 0.5f), 60, c.rate, c.maxSeconds));
        EXPECT_EQ (sound->length, c.length);
        if (c.length > 0)
        {
            // The data buffer holds four more samples than length, e.g. 44104 for the 1-second
            // case.
            EXPECT_EQ (sound->data.getNumSamples(), c.length + 4);
            EXPECT_EQ (sound->data.getSample (0, c.length - 1), 0.5f);
        }
    }
}

TEST (ClapSound, CopiesAtMostTwoChannelsAndAnswersOnlyItsRootNote)
{
    // A 3-channel reader at 48 kHz, of which the sound keeps two channels.
    krevo::test::BufferReader reader (krevo::test::constantSamples (100), 48000.0, 3);
    juce::BigInteger notes;
    notes.setBit (67);
    ClapSound sound ("Cymbal3", reader, notes, 67, 0.0001, 0.0001, 10.0);

    EXPECT_EQ (sound.data.getNumChannels(), 2);
    EXPECT_EQ (sound.sourceSampleRate, 48000.0);
    EXPECT_EQ (sound.name, "Cymbal3");
    EXPECT_TRUE (sound.appliesToNote (67));
    EXPECT_FALSE (sound.appliesToNote (60));
    sound.rootNote = 40;
    // appliesToNote follows rootNote, not the note set given at construction: after rootNote
    // becomes 40 it answers 40.
    EXPECT_TRUE (sound.appliesToNote (40));
    // The sound answers channel 16 as well.
    EXPECT_TRUE (sound.appliesToChannel (16));
}

// Parameter and mapping writes come from other threads while the audio thread renders; run under
// ThreadSanitizer to prove the hand-over.
TEST_F (DrumTrack, SettersRaceFreeWithRendering)
{
    std::atomic<bool> done { false };
    // The writer sweeps every voice setter, the gain target and each sound's rootNote in a loop
    // until done is set, while the main thread renders.
    std::thread writer ([&] {
        for (int i = 0; ! done.load(); ++i)
        {
            const auto v = static_cast<float> (i % 100) / 100.0f;
            for (int k = 0; k < synth.getNumVoices(); ++k)
            {
                auto* voice = dynamic_cast<ClapVoice*> (synth.getVoice (k));
                voice->setPan (v);
                voice->setPitch (v);
                voice->setDecay (1000.0f + v * 1000.0f);
                voice->gainRamp.setTarget (v * v);
                voice->setOneShot ((i & 1) != 0);
                voice->setVelocityEnabled ((i & 2) != 0);
                voice->setVelocityCurve (i % 3);
            }
            for (int s = 0; s < synth.getNumSounds(); ++s)
                if (auto* sound = dynamic_cast<ClapSound*> (synth.getSound (s).get()))
                    sound->rootNote = 60;
        }
    });

    juce::AudioBuffer<float> buffer (2, 256);
    for (int block = 0; block < 400; ++block)
    {
        juce::MidiBuffer midi;
        // One note-on per block, placed at block % 200, inside the 256-sample block.
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), block % 200);
        buffer.clear();
        synth.renderNextBlock (buffer, midi, 0, 256);
        // ASSERT stops at the first block holding a non-finite sample.
        ASSERT_TRUE (krevo::test::allFinite (buffer));
    }

    done = true;
    // The writer is stopped and joined before the test ends, so it never touches the synth after
    // the fixture goes.
    writer.join();
}
