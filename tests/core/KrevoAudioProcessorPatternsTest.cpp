/*
 * Tests saving and loading pattern files. The fixture gives every track a known pattern, a step
 * count of 12, triplet on and rate 4. A save writes a Krevo_PATTERN element of 163 attributes: the
 * steps, then the count, triplet flag and rate. A load restores the steps, sequencerSteps, the
 * triplet flag and the rate, but leaves the arpeggiator's live step count alone. Lenient values
 * and out-of-range counts or rates are checked, as are hostile names. A load that fails must
 * change nothing, and a refused save must write nothing.
 */
#include "core/KrevoAudioProcessor.h"

#include "tests/core/KrevoFilesTestSupport.h"

#include <gtest/gtest.h>

namespace
{
/** A processor with a known pattern, in a fresh shared folder. */
class PatternFiles : public krevo::test::SharedFolderFixture
{
protected:
    // Track 0 gets steps 0, 3, 6, ..., and track 1 gets steps 2, 5, 8, ..., because a step is on
    // when (step + track) % 3 == 0.
    PatternFiles()
    {
        for (int track = 0; track < 5; ++track)
            for (int step = 0; step < 32; ++step)
                processor.arpeggiator.steps[track][step] = (step + track) % 3 == 0;

        // Only the arpeggiator's count is set; sequencerSteps keeps its starting value of 32, as
        // AFileThatCannotBeReadChangesNothing expects.
        processor.arpeggiator.numSteps = 12;
        processor.stepperTriplet = true;
        processor.currentRate = 4;
    }

    // A name such as "../x" therefore yields a path ending in Patterns/../x.ptr.
    juce::File patternFile (const juce::String& name) const
    {
        // Built the way the editor builds it, so hostile names arrive unfiltered.
        return juce::File (presetsFolder().getFullPathName() + "/Patterns/" + name + ".ptr");
    }

    // Flattens the grid track by track into 160 values: 5 tracks of 32 steps.
    std::vector<bool> steps() const
    {
        std::vector<bool> all;
        for (int track = 0; track < 5; ++track)
            for (int step = 0; step < 32; ++step)
                all.push_back (processor.arpeggiator.steps[track][step].load());
        return all;
    }

    // Writes a hand-made Krevo_PATTERN element with only the given attributes and loads it,
    // creating the Patterns folder if needed.
    juce::Result loadText (const juce::String& attributes)
    {
        const auto file = patternFile ("Written By Hand");
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText ("<Krevo_PATTERN " + attributes + "/>"));
        return processor.loadPattern (file.getFullPathName());
    }

    KrevoAudioProcessor processor;
};

// Ordered by track index, which is also the order of the tracks within each step of a saved file.
const char* const prefixes[] = { "KickStep", "SnareStep", "HiHat1Step", "HiHat2Step", "CymbalStep" };
} // namespace

TEST_F (PatternFiles, ASavedFileHolds163AttributesInOrder)
{
    // The Patterns folder is absent until the first save creates it.
    EXPECT_FALSE (settings.getPatternsFolder().exists());
    const auto file = patternFile ("Groove");
    ASSERT_TRUE (processor.savePattern (file).wasOk());

    const auto element = juce::parseXML (file);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getTagName(), "Krevo_PATTERN");
    // 163 = 5 tracks * 32 steps + SequencerSteps, StepperTriplet and CurrentRate.
    ASSERT_EQ (element->getNumAttributes(), 163);
    EXPECT_EQ (element->getNumChildElements(), 0);

    // Steps are written step by step with the tracks inside each step, so the index is step * 5 +
    // track; for example, index 7 is "HiHat1Step1".
    int index = 0;
    for (int step = 0; step < 32; ++step)
        for (int track = 0; track < 5; ++track, ++index)
        {
            EXPECT_EQ (element->getAttributeName (index), prefixes[track] + juce::String (step));
            EXPECT_EQ (element->getAttributeValue (index), (step + track) % 3 == 0 ? "1" : "0");
        }

    EXPECT_EQ (element->getAttributeName (160), "SequencerSteps");
    // "12" comes from the arpeggiator's count, because the fixture never changed sequencerSteps.
    EXPECT_EQ (element->getAttributeValue (160), "12");
    EXPECT_EQ (element->getAttributeName (161), "StepperTriplet");
    EXPECT_EQ (element->getAttributeValue (161), "1");
    EXPECT_EQ (element->getAttributeName (162), "CurrentRate");
    EXPECT_EQ (element->getAttributeValue (162), "4");
}

TEST_F (PatternFiles, ALoadRestoresStepsRateAndTripletButNotTheLiveCount)
{
    const auto file = patternFile ("Groove");
    ASSERT_TRUE (processor.savePattern (file).wasOk());
    const auto saved = steps();

    // Every saved value is changed before loading, so each one the load restores is visible.
    for (int step = 0; step < 32; ++step)
        processor.arpeggiator.steps[1][step] = true;

    processor.arpeggiator.numSteps = 32;
    processor.sequencerSteps = 32;
    processor.stepperTriplet = false;
    processor.currentRate = 1;

    ASSERT_TRUE (processor.loadPattern (file.getFullPathName()).wasOk());
    EXPECT_EQ (steps(), saved);
    EXPECT_EQ (processor.sequencerSteps.load(), 12);
    EXPECT_EQ (static_cast<int> (processor.arpeggiator.numSteps), 32);   // the pattern menu makes the count live
    EXPECT_TRUE (processor.stepperTriplet.load());
    EXPECT_EQ (processor.currentRate.load(), 4);
}

TEST_F (PatternFiles, SavingUnderTheSameNameReplacesTheFile)
{
    const auto file = patternFile ("Groove");
    ASSERT_TRUE (processor.savePattern (file).wasOk());
    processor.arpeggiator.steps[0][1] = true;
    processor.currentRate = 2;
    ASSERT_TRUE (processor.savePattern (file).wasOk());

    // Saving twice leaves exactly one file in the folder.
    EXPECT_EQ (settings.getPatternsFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    const auto element = juce::parseXML (file);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getIntAttribute ("CurrentRate"), 2);
    EXPECT_TRUE (element->getBoolAttribute ("KickStep1"));
}

TEST_F (PatternFiles, AHostileNameWritesNothingAnywhere)
{
    settings.getSettingsFolder();
    const auto before = everythingBelowShared();

    // Covers an empty name, dot names, both kinds of separator, an absolute path, a colon, control
    // characters and a leading dot.
    const char* const names[] = { "", ".", "..", "../x", "../../../x", "..\\x", "a/b", "/tmp/evil", "a:b",
                                  "tab\there", "line\nbreak", ".hidden" };

    for (const auto* name : names)
    {
        SCOPED_TRACE (name);
        const auto result = processor.savePattern (patternFile (name));
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().startsWith ("This pattern name cannot be used")); // refused, not tried
    }

    // These names are harmless but point outside the Patterns folder or use the preset extension,
    // and each save must fail.
    const auto outside = shared.folder().getChildFile ("Elsewhere.ptr");
    EXPECT_TRUE (processor.savePattern (outside).failed());
    EXPECT_TRUE (processor.savePattern (presetsFolder().getChildFile ("Groove.ptr")).failed());
    EXPECT_TRUE (processor.savePattern (patternFile ("Groove").withFileExtension ("zqp")).failed());

    EXPECT_EQ (everythingBelowShared(), before);
}

TEST_F (PatternFiles, AWriteThatFailsIsReported)
{
    ASSERT_TRUE (settings.getPatternsFolder().create());   // a plain file where the folder should be
    const auto result = processor.savePattern (patternFile ("Groove"));
    EXPECT_TRUE (result.failed());
    // The error names the file that could not be written.
    EXPECT_TRUE (result.getErrorMessage().contains ("Groove.ptr"));
}

TEST_F (PatternFiles, LoadReadsAnyTagAndLenientValues)
{
    const auto file = patternFile ("Foreign");
    file.getParentDirectory().createDirectory();
    // The tag is not checked. "true", "yes", "1" and " T" each read as on, while "false", "0",
    // "no" and "" read as off. A preset attribute such as KickVolume is ignored.
    ASSERT_TRUE (file.replaceWithText (
        R"(<Krevo_SETTINGS KickVolume="0.5" KickStep0="true" KickStep1="yes" KickStep2="1" KickStep3=" T")"
        R"( SnareStep0="false" SnareStep1="0" SnareStep2="no" SnareStep3="" SequencerSteps="16"/>)"));

    ASSERT_TRUE (processor.loadPattern (file.getFullPathName()).wasOk());

    for (int track = 0; track < 5; ++track)
        for (int step = 0; step < 32; ++step)
            EXPECT_EQ (processor.arpeggiator.steps[track][step].load(), track == 0 && step < 4)
                << prefixes[track] << step;

    EXPECT_EQ (processor.sequencerSteps.load(), 16);
    EXPECT_FALSE (processor.stepperTriplet.load());   // absent: off
    EXPECT_EQ (processor.currentRate.load(), 2);      // absent: 1/4
    EXPECT_EQ (processor.parameters[0]->getValue(), processor.parameters[0]->getDefaultValue());
}

TEST_F (PatternFiles, AStepCountOutsideTheGridIsNeverTaken)
{
    struct Case { const char* name; const char* attribute; int expected; };
    // A missing or unusable count leaves sequencerSteps at 12, the arpeggiator's count from the
    // fixture, not the 20 written just before the load. A count above 32 becomes 32.
    const Case cases[] = {
        { "Missing", "", 12 }, { "Zero", R"(SequencerSteps="0")", 12 }, { "Negative", R"(SequencerSteps="-4")", 12 },
        { "Text", R"(SequencerSteps="many")", 12 }, { "TooMany", R"(SequencerSteps="40")", 32 },
        { "One", R"(SequencerSteps="1")", 1 }, { "Sixteen", R"(SequencerSteps="16")", 16 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Set to 20 so that neither a kept value nor a default of 12 could pass by coincidence.
        processor.sequencerSteps = 20;
        ASSERT_TRUE (loadText (c.attribute).wasOk());
        EXPECT_EQ (processor.sequencerSteps.load(), c.expected);   // a file without a usable count keeps the live one
    }
}

TEST_F (PatternFiles, ARateTheClockDoesNotHaveTakesTheDefault)
{
    struct Case { const char* name; const char* attribute; int expected; };
    // Rates 0 to 5 are taken, and anything else gives 2. 4294967299 is 2^32 + 3, so cutting it to
    // 32 bits would give 3, yet the load still gives 2.
    const Case cases[] = {
        { "Zero", R"(CurrentRate="0")", 0 }, { "Five", R"(CurrentRate="5")", 5 }, { "Six", R"(CurrentRate="6")", 2 },
        { "Minus7", R"(CurrentRate="-7")", 2 }, { "BeyondInt", R"(CurrentRate="99999999999")", 2 },
        { "WrapsToThree", R"(CurrentRate="4294967299")", 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Reset to 4 each time so a fallback to 2 is visible.
        processor.currentRate = 4;
        ASSERT_TRUE (loadText (c.attribute).wasOk());
        EXPECT_EQ (processor.currentRate.load(), c.expected);
    }
}

TEST_F (PatternFiles, AFileThatCannotBeReadChangesNothing)
{
    const auto before = steps();
    const auto broken = patternFile ("Broken");
    broken.getParentDirectory().createDirectory();
    // The unterminated quote makes the XML unreadable. The loop also covers an empty file, a
    // missing file, a bare relative name and an empty path.
    ASSERT_TRUE (broken.replaceWithText (R"(<Krevo_PATTERN KickStep0="1/>)"));
    const auto empty = patternFile ("Empty");
    ASSERT_TRUE (empty.create());

    for (const auto& path : { broken.getFullPathName(), empty.getFullPathName(),
                              patternFile ("Missing").getFullPathName(),
                              juce::String ("Groove.ptr"), juce::String() })
    {
        SCOPED_TRACE (path);
        EXPECT_TRUE (processor.loadPattern (path).failed());
        EXPECT_EQ (steps(), before);
        // 32 is the processor's starting count, which no failed load may replace.
        EXPECT_EQ (processor.sequencerSteps.load(), 32);
        EXPECT_TRUE (processor.stepperTriplet.load());
        EXPECT_EQ (processor.currentRate.load(), 4);
    }
}
