#pragma once

#include "core/GlobalSettings.h"
#include "core/KrevoAudioProcessor.h"
#include "tests/support/TempSharedDocuments.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace krevo::test
{
/** A fresh shared folder per test, with helpers to put files into it before a processor starts and to compare
    processors by the state they would save. */
class SharedFolderFixture : public ::testing::Test
{
protected:
    TempSharedDocuments shared;
    orvane::GlobalSettings settings;

    juce::File presetsFolder() const { return settings.getPresetsFolder(); }

    void writeProductSettings (const juce::String& attributes)
    {
        ASSERT_TRUE (settings.getProductSettingsFile().replaceWithText ("<Krevo_GLOBAL_SETTINGS " + attributes + "/>"));
    }

    void writeMakerSettings (const juce::String& attributes)
    {
        const auto text = "<QUINTELLE_GLOBAL_SETTINGS " + attributes + "/>";
        ASSERT_TRUE (settings.getMakerSettingsFile().replaceWithText (text));
    }

    /** The state element's text, without the named attributes. */
    static juce::String stateText (KrevoAudioProcessor& processor, std::initializer_list<const char*> without = {})
    {
        const auto element = processor.createStateXml();
        for (const auto* name : without)
            element->removeAttribute (name);
        return element->toString();
    }

    /** Every parameter but Bypass, the pattern and the sequencer fields set from a seeded random source. */
    static void scramble (KrevoAudioProcessor& processor, int seed)
    {
        juce::Random random (seed);

        for (auto* parameter : processor.parameters)
            if (parameter->getName (50) != "Bypass")
                parameter->setValueNotifyingHost (random.nextFloat());

        for (int track = 0; track < KrevoAudioProcessor::numTracks; ++track)
        {
            for (int step = 0; step < KrevoAudioProcessor::numSteps; ++step)
                processor.arpeggiator.steps[track][step] = random.nextBool();

            processor.arpeggiator.randomizeEveryCycle[track] = random.nextBool();
        }

        processor.sequencerPower = random.nextBool();
        processor.arpeggiator.numSteps = 1 + random.nextInt (31);
        processor.stepperTriplet = random.nextBool();
        processor.currentRate = 1 + random.nextInt (5);
        processor.filterEnabled = random.nextBool();
    }

    /** Every file and folder below the shared folder, as paths relative to it, sorted. */
    juce::StringArray everythingBelowShared() const
    {
        juce::StringArray paths;
        for (const auto& entry : juce::RangedDirectoryIterator (shared.folder(), true, "*",
                                                                 juce::File::findFilesAndDirectories))
            paths.add (entry.getFile().getRelativePathFrom (shared.folder()));
        paths.sort (false);
        return paths;
    }
};
} // namespace krevo::test
