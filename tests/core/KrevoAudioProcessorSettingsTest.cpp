/*
 * Checks that building a KrevoAudioProcessor reads the product and maker settings files in the
 * shared folder and applies them during construction. The values covered are the folder layout,
 * trigger notes, sequencer and maker options, display values, and whether the shared skin image is
 * re-rendered. Each test writes its settings first and then constructs a processor, because the
 * values are asserted straight after construction with nothing else called.
 */
#include "core/KrevoAudioProcessor.h"

#include "skin/SharedData.h"
#include "engine/ClapSynth.h"
#include "tests/core/KrevoFilesTestSupport.h"
#include "tests/support/AudioChecks.h"
#include "tests/support/FakePlayHead.h"

#include <gtest/gtest.h>

namespace
{
using SettingsAtStart = krevo::test::SharedFolderFixture;

// Collects the root note of every ClapSound in the track's synth and skips sounds of any other
// type. A track with no synth gives an empty vector.
std::vector<int> rootNotesOf (KrevoAudioProcessor& processor, int track)
{
    std::vector<int> notes;
    auto* synth = processor.getSynth (track);
    // The null check sits in the loop condition, so a missing synth ends the loop before any
    // member is called on it.
    for (int i = 0; synth != nullptr && i < synth->getNumSounds(); ++i)
        if (auto* sound = dynamic_cast<QuintelleOrvane::ClapSound*> (synth->getSound (i).get()))
            notes.push_back (sound->rootNote.load());
    return notes;
}
} // namespace

TEST_F (SettingsAtStart, OneInstanceLaysOutTheMakerFolder)
{
    KrevoAudioProcessor processor;

    // Constructing a single processor is enough to create both settings files and the empty preset
    // folder.
    EXPECT_EQ (everythingBelowShared(), juce::StringArray ("Quintelle", "Quintelle/Presets", "Quintelle/Presets/Krevo",
                                                           "Quintelle/Settings", "Quintelle/Settings/Krevo.zqs",
                                                           "Quintelle/Settings/Quintelle.zqs"));
}

TEST_F (SettingsAtStart, NotesAreReRootedAndKeptInMidiRange)
{
    // Out-of-range notes are clamped into MIDI range: SnareNote 200 becomes 127, HiHat1Note -3
    // becomes 0 and StopNote 130 becomes 127. HiHat2 and Cymbal get no key, so they keep 65 and
    // 67.
    writeProductSettings (R"(KickNote="36" SnareNote="200" HiHat1Note="-3" StartNote="48" StopNote="130")");
    KrevoAudioProcessor processor;

    // Per track, in the order kick, snare, HiHat1, HiHat2, cymbal.
    const int expected[] = { 36, 127, 0, 65, 67 };
    for (int track = 0; track < 5; ++track)
    {
        SCOPED_TRACE (track);
        EXPECT_EQ (processor.triggerNotes[static_cast<size_t> (track)], expected[track]);
        EXPECT_EQ (processor.arpeggiator.notes[track].load(), expected[track]);
        // Every one of the track's 15 sounds must carry the new root note, not just the trigger
        // table.
        EXPECT_EQ (rootNotesOf (processor, track), std::vector<int> (15, expected[track]));
    }

    EXPECT_EQ (processor.startNote.load(), 48);
    EXPECT_EQ (processor.stopNote.load(), 127);

    // The kick answers its new note and no longer the old one.
    krevo::test::FakePlayHead head;
    processor.setPlayHead (&head);
    // With the sequencer off, only the injected note-on can make the kick sound, so a step can't
    // mask the silence expected at note 60.
    processor.sequencerPower = false;
    processor.prepareToPlay (48000.0, 512);
    const auto hit = [&] (int note)
    {
        const auto noteOn = juce::MidiMessage::noteOn (1, note, 1.0f);
        return krevo::test::peak (krevo::test::renderBlock (processor, head, 512, { { 0, noteOn } }));
    };
    // The old note is rendered first, so the tail of the new note's hit can't leak into the
    // silence measurement.
    const auto atOldNote = hit (60);
    const auto atNewNote = hit (36);
    EXPECT_LT (atOldNote, 1.0e-4f);
    EXPECT_GT (atNewNote, 1.0e-3f);
}

TEST_F (SettingsAtStart, SequencerVelocityAndMakerOptionsAreRead)
{
    struct Case { const char* name; const char* product; const char* maker; bool startWithKey, detectNoteOff, arpReset,
                  velocity; int curve; bool oneShot, leftHanded, accelerate; };
    // Missing files and empty files must give the same defaults. AllFlipped shows that "1" and
    // "yes" read as true, and "0" and "false" read as false.
    const Case cases[] = {
        { "NoFiles", nullptr, nullptr, false, false, true, true, 0, true, false, false },
        { "EmptyFiles", "", "", false, false, true, true, 0, true, false, false },
        { "AllFlipped", R"(StartWithKey="1" DetectNoteOff="yes" ArpReset="0" Velocity="0" Dynamic="2" OneShot="false")",
          R"(ZQ-LHMouse="1" ZQ-AccelerateGUI="1")", true, true, false, false, 2, false, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Both files are removed before each case so one case's settings can't carry into the
        // next.
        settings.getProductSettingsFile().deleteFile();
        settings.getMakerSettingsFile().deleteFile();
        if (c.product != nullptr)
            writeProductSettings (c.product);
        if (c.maker != nullptr)
            writeMakerSettings (c.maker);

        KrevoAudioProcessor processor;
        EXPECT_EQ (processor.startWithKey.load(), c.startWithKey);
        EXPECT_EQ (processor.detectNoteOff.load(), c.detectNoteOff);
        EXPECT_EQ (processor.arpReset.load(), c.arpReset);
        EXPECT_EQ (processor.velocityEnabled, c.velocity);
        EXPECT_EQ (processor.velocityCurve, c.curve);
        EXPECT_EQ (processor.oneShot, c.oneShot);
        EXPECT_EQ (processor.leftHandedMouse, c.leftHanded);
        EXPECT_EQ (processor.accelerateGui, c.accelerate);
    }
}

TEST_F (SettingsAtStart, DisplayValuesAreFiniteAndClamped)
{
    struct Case { const char* key; const char* text; double expected; };
    // WindowSize is limited to 0.5..2.0 and unparsable text gives 0.5. Non-finite text, including
    // "1e999" which overflows a double, gives the neutral 1.0 rather than a bound. Brightness and
    // Contrast are limited to ±0.5, and non-finite values give 0.
    const Case cases[] = {
        { "WindowSize", "1.25", 1.25 }, { "WindowSize", "3", 2.0 }, { "WindowSize", "-1", 0.5 },
        { "WindowSize", "", 0.5 },      { "WindowSize", "abc", 0.5 }, { "WindowSize", "nan", 1.0 },
        { "WindowSize", "inf", 1.0 },   { "WindowSize", "1e999", 1.0 },
        { "Brightness", "0.25", 0.25 }, { "Brightness", "0.7", 0.5 }, { "Brightness", "-inf", 0.0 },
        { "Contrast", "-2", -0.5 },     { "Contrast", "nan", 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + "=\"" + c.text + "\"");
        writeProductSettings (juce::String (c.key) + "=\"" + c.text + "\"");
        KrevoAudioProcessor processor;

        // Brightness and contrast are floats and are widened here so that all three keys compare
        // through one value.
        const auto value = juce::String (c.key) == "WindowSize" ? processor.windowScale
                         : juce::String (c.key) == "Brightness" ? static_cast<double> (processor.brightness)
                                                                : static_cast<double> (processor.contrast);
        EXPECT_FLOAT_EQ (static_cast<float> (value), static_cast<float> (c.expected));
    }
}

TEST_F (SettingsAtStart, TheSkinIsReRenderedOnlyForANonZeroAdjustment)
{
    const auto cache = SharedData::getInstance();   // kept alive, so every processor below shares it
    // Kept so the test can tell whether the image was replaced or left untouched.
    const auto pristine = cache->getImage (0);

    {
        writeProductSettings (R"(Brightness="0" Contrast="0")");
        KrevoAudioProcessor processor;
        EXPECT_EQ (processor.sharedData, cache);
        EXPECT_TRUE (cache->getImage (0) == pristine);   // the very same pixel data: no render ran
    }

    writeProductSettings (R"(Contrast="0.3")");
    KrevoAudioProcessor processor;
    const auto rendered = cache->getImage (0);
    // ASSERT stops the test here, so the pixel checks below never compare against an unchanged
    // image.
    ASSERT_FALSE (rendered == pristine);

    // Rendered, with the stored contrast, before anyone could see the skin.
    const auto expected = SharedData::applyBrightnessContrast (pristine, 0.0f, 0.3f);
    // Only Contrast was written, so the expected image uses brightness 0 and contrast 0.3. The
    // three points sample the corner, the middle and a far region.
    for (const auto& point : { juce::Point<int> (0, 0), juce::Point<int> (456, 336), juce::Point<int> (900, 600) })
    {
        EXPECT_EQ (rendered.getPixelAt (point.x, point.y).getARGB(), expected.getPixelAt (point.x, point.y).getARGB());
    }
}
