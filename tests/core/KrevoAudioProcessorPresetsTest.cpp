/*
 * Checks how KrevoAudioProcessor reads, writes and names preset files inside a temporary shared
 * folder that SharedFolderFixture provides through presetsFolder(), settings and shared. Each test
 * builds its files on disk first and then constructs a processor, directly or through
 * createPluginFilter, so that construction sees them. Results are judged through presetName,
 * getCurrentPresetFile(), parameter values and stateText. Loading, saving and host state restore
 * are covered for usable files, broken or foreign files, unwritable targets, symbolic links and
 * paths outside the presets folder. The last test lists every entry below the shared folder to
 * show that a full host session writes nothing else.
 */
#include "core/KrevoAudioProcessor.h"

#include "tests/core/KrevoFilesTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Presets = krevo::test::SharedFolderFixture;

// Put in front of most preset texts below; it is 39 bytes long, and those bytes count toward the
// 4096-byte case.
constexpr const char* xmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Read the normalised values of parameters 0 and 31, which these tests treat as kick volume and
// bypass.
float kickVolume (KrevoAudioProcessor& processor) { return processor.parameters[0]->getValue(); }
float bypass (KrevoAudioProcessor& processor) { return processor.parameters[31]->getValue(); }

// Returns an empty pointer when the factory's object is not a KrevoAudioProcessor.
std::unique_ptr<KrevoAudioProcessor> createThroughTheFactory()
{
    // The way the CLAP layer creates every instance.
    std::unique_ptr<juce::AudioProcessor> created (createPluginFilter());
    auto* processor = dynamic_cast<KrevoAudioProcessor*> (created.get());
    // release() runs only after a successful cast, so exactly one unique_ptr owns the object at
    // any time; on a failed cast created deletes the object when it goes out of scope.
    if (processor != nullptr)
        created.release();
    return std::unique_ptr<KrevoAudioProcessor> (processor);
}
} // namespace

// Each case writes Init.zqp, or leaves it absent, before constructing a processor, so the
// constructor is what reads it. Only the two Usable cases may change anything; every other case
// must leave the name Init and defaults everywhere.
TEST_F (Presets, InitPresetIsAppliedWhenPresentAndUsable)
{
    // Worked size: the 39 header bytes plus 5 + 5000 + 5 comment bytes put the Krevo_SETTINGS
    // element at byte 5049, past the first 4096 bytes, so MarkerAfter4096Bytes expects the file to
    // be ignored.
    const auto comment = "<!-- " + juce::String::repeatedString ("x", 5000) + " -->\n";
    const auto element = juce::String (R"(<Krevo_SETTINGS KickVolume="0.25" Bypass="1" SequencerSteps="16"/>)");

    struct Case { const char* name; std::optional<juce::String> content; bool applied; };
    const Case cases[] = {
        { "Absent", std::nullopt, false },
        { "Usable", xmlHeader + element, true },
        { "UsableAfterAnUmlaut", xmlHeader + juce::String (juce::CharPointer_UTF8 ("<!-- \xc3\x9c -->\n")) + element,
          true },
        { "Empty", juce::String(), false },
        { "NotXml", juce::String ("<Krevo_SETTINGS KickVolume=\"0.25/>"), false },
        { "OtherTag", xmlHeader + juce::String (R"(<Other KickVolume="0.25"/>)"), false },
        { "MarkerAfter4096Bytes", xmlHeader + comment + element, false },
    };

    const auto initFile = presetsFolder().getChildFile ("Init.zqp");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Deleted on every pass so that an Absent case never sees the file left behind by the case
        // before it.
        initFile.deleteFile();
        if (c.content)
        {
            ASSERT_TRUE (initFile.replaceWithText (*c.content));
        }

        KrevoAudioProcessor processor;
        EXPECT_EQ (processor.presetName, c.applied ? initFile.getFullPathName() : juce::String ("Init"));
        // A usable file sets kick volume to 0.25 and the step count to 16; otherwise kick volume
        // keeps its default and the step count stays at 32.
        EXPECT_FLOAT_EQ (kickVolume (processor), c.applied ? 0.25f : processor.parameters[0]->getDefaultValue());
        EXPECT_EQ (processor.sequencerSteps.load(), c.applied ? 16 : 32);
        EXPECT_EQ (bypass (processor), 0.0f);   // a preset never switches the bypass

        // All other parameters, bypass included, must keep their defaults even though the usable
        // element sets Bypass="1".
        for (auto* parameter : processor.parameters)
            if (parameter != processor.parameters[0])
            {
                EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << parameter->getName (50);
            }
    }
}

TEST_F (Presets, ASavedPresetLoadsBackExceptLockedParametersAndBypass)
{
    const auto file = presetsFolder().getChildFile ("Drums/Groove.zqp");   // the sub-folder does not exist yet

    KrevoAudioProcessor source;
    scramble (source, 7);
    source.presetName = "Something";
    source.setLockedParameters ({ "Snare Pan" });
    // savePreset must succeed although Drums does not exist yet. The written XML is then read
    // back: it has to start with the XML header and carry neither the preset name nor the lock
    // list as attributes.
    ASSERT_TRUE (source.savePreset (file).wasOk());

    const auto written = juce::parseXML (file);
    ASSERT_NE (written, nullptr);
    EXPECT_FALSE (written->hasAttribute ("Preset"));
    EXPECT_FALSE (written->hasAttribute ("ParameterLock"));
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml"));

    KrevoAudioProcessor target;
    // The target locks Kick Volume and switches bypass on before loading. After the load both must
    // keep the target's own values, while the rest, compared through stateText with those two
    // names passed, matches the source.
    target.setLockedParameters ({ "Kick Volume" });
    target.parameters[0]->setValueNotifyingHost (0.125f);
    target.parameters[31]->setValueNotifyingHost (1.0f);

    ASSERT_TRUE (target.loadPreset (file.getFullPathName()).wasOk());
    EXPECT_EQ (target.presetName, file.getFullPathName());
    EXPECT_EQ (kickVolume (target), 0.125f);
    EXPECT_EQ (bypass (target), 1.0f);
    EXPECT_EQ (stateText (target, { "KickVolume", "Bypass" }), stateText (source, { "KickVolume", "Bypass" }));
    // The loaded step count must equal the pattern length the source's arpeggiator had when it
    // saved.
    EXPECT_EQ (target.sequencerSteps.load(), static_cast<int> (source.arpeggiator.numSteps));
    EXPECT_EQ (target.getCurrentPresetFile(), std::optional<juce::File> (file));
}

// Three targets that cannot be written: a folder named Busy.zqp that holds a file, a path below an
// ordinary file, and a default-constructed juce::File. Each must fail with the same user-facing
// message and leave presetName untouched.
TEST_F (Presets, ASaveThatCannotWriteIsAFailure)
{
    KrevoAudioProcessor processor;
    const auto presetName = processor.presetName;

    const auto folderInTheWay = presetsFolder().getChildFile ("Busy.zqp");
    ASSERT_TRUE (folderInTheWay.getChildFile ("keep").create());
    const auto fileInTheWay = presetsFolder().getChildFile ("NotAFolder");
    ASSERT_TRUE (fileInTheWay.create());

    for (const auto& target : { folderInTheWay, fileInTheWay.getChildFile ("Groove.zqp"), juce::File() })
    {
        SCOPED_TRACE (target.getFullPathName());
        const auto result = processor.savePreset (target);
        EXPECT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(),
                   "The preset could not be saved. Check that the folder exists and that you may write to it.");
        EXPECT_EQ (processor.presetName, presetName);
    }
}

TEST_F (Presets, AFileThatIsNoPresetIsNotLoadedAndNotNamed)
{
    struct Case { const char* name; const char* content; };
    // BrokenXmlWithTheMarker starts with the root tag text but does not parse; MarkerButOtherTag
    // holds that text only inside a comment before a different root, so finding the text is not
    // enough to load.
    const Case cases[] = {
        { "Missing", nullptr },
        { "Empty", "" },
        { "BrokenXmlWithTheMarker", R"(<Krevo_SETTINGS KickVolume="0.5" Bypass)" },
        { "OtherTag", R"(<Other KickVolume="0.5"/>)" },
        { "MarkerButOtherTag", R"(<!-- <Krevo_SETTINGS --><Other KickVolume="0.5"/>)" },
    };

    KrevoAudioProcessor processor;
    processor.parameters[0]->setValueNotifyingHost (0.125f);
    // Captured with kick volume at 0.125, so every failed load below must leave this exact state
    // and the name Init.
    const auto before = stateText (processor);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = presetsFolder().getChildFile (juce::String (c.name) + ".zqp");
        if (c.content != nullptr)
        {
            ASSERT_TRUE (file.replaceWithText (c.content));
        }

        EXPECT_TRUE (processor.loadPreset (file.getFullPathName()).failed());
        EXPECT_EQ (processor.presetName, "Init");
        EXPECT_EQ (stateText (processor), before);
    }

    EXPECT_TRUE (processor.loadPreset ("Init.zqp").failed());   // a relative path names no file
    EXPECT_TRUE (processor.loadPreset ({}).failed());
    EXPECT_EQ (processor.presetName, "Init");
}

// Users move their presets folder and link it back; files may be links too.
TEST_F (Presets, PresetsAndSettingsReachedThroughLinksStillLoad)
{
    // Layout built below: the settings root's Presets/Krevo is a link to Moved/KrevoPresets, whose
    // Init.zqp links to Moved/MyInit.xml, and the product settings file links to Moved/Krevo.zqs.
    // All real files sit outside the settings root.
    const auto elsewhere = shared.folder().getChildFile ("Moved");
    const auto realPresets = elsewhere.getChildFile ("KrevoPresets");
    ASSERT_TRUE (realPresets.createDirectory());
    ASSERT_TRUE (settings.getRootFolder().getChildFile ("Presets").createDirectory());
    ASSERT_TRUE (realPresets.createSymbolicLink (settings.getRootFolder().getChildFile ("Presets/Krevo"), true));

    const auto realInit = elsewhere.getChildFile ("MyInit.xml");
    ASSERT_TRUE (realInit.replaceWithText (xmlHeader + juce::String (R"(<Krevo_SETTINGS KickVolume="0.25"/>)")));
    ASSERT_TRUE (realInit.createSymbolicLink (realPresets.getChildFile ("Init.zqp"), true));

    const auto realSettings = elsewhere.getChildFile ("Krevo.zqs");
    ASSERT_TRUE (realSettings.replaceWithText (R"(<Krevo_GLOBAL_SETTINGS KickNote="36"/>)"));
    ASSERT_TRUE (realSettings.createSymbolicLink (settings.getProductSettingsFile(), true));

    // Construction must follow the links: the init preset gives kick volume 0.25 and the settings
    // file gives the first trigger note 36.
    KrevoAudioProcessor processor;
    EXPECT_FLOAT_EQ (kickVolume (processor), 0.25f);
    EXPECT_EQ (processor.triggerNotes[0], 36);

    processor.parameters[0]->setValueNotifyingHost (0.5f);
    const auto saved = presetsFolder().getChildFile ("Through A Link.zqp");
    ASSERT_TRUE (processor.savePreset (saved).wasOk());
    // A save through the linked folder path must land in the real folder it points at; loading it
    // back then restores 0.5 over the 0.125 set in between.
    EXPECT_TRUE (realPresets.getChildFile ("Through A Link.zqp").existsAsFile());

    processor.parameters[0]->setValueNotifyingHost (0.125f);
    ASSERT_TRUE (processor.loadPreset (saved.getFullPathName()).wasOk());
    EXPECT_FLOAT_EQ (kickVolume (processor), 0.5f);
}

// setStateInformation must keep whatever Preset string it gets as presetName, but
// getCurrentPresetFile() may return a file only for the existing Groove.zqp in the presets folder,
// reached directly or through a .. segment. That file holds just x, so being usable depends on the
// path alone.
TEST_F (Presets, AHostPresetPathIsShownButOnlyAPresetInsideTheFolderIsUsable)
{
    const auto inside = presetsFolder().getChildFile ("Groove.zqp");
    ASSERT_TRUE (inside.replaceWithText ("x"));
    const auto pattern = presetsFolder().getChildFile ("Patterns/Groove.ptr");
    ASSERT_TRUE (pattern.create());
    const auto presets = presetsFolder().getFullPathName();

    struct Case { juce::String preset; bool usable; };
    const Case cases[] = {
        { inside.getFullPathName(), true },
        { presets + "/Drums/../Groove.zqp", true },
        { presets + "/Missing.zqp", false },
        { pattern.getFullPathName(), false },
        { presets + "/../../Settings/Krevo.zqs", false },
        { settings.getProductSettingsFile().getFullPathName(), false },
        { "/etc/passwd", false },
        { "Groove.zqp", false },
        { "Init", false },
        { "", false },
    };

    KrevoAudioProcessor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        // The state carries only the Preset attribute and is packed with copyXmlToBinary, the form
        // in which a host's saved project reaches setStateInformation.
        juce::XmlElement state ("Krevo_SETTINGS");
        state.setAttribute ("Preset", c.preset);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (state, block);
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

        EXPECT_EQ (processor.presetName, c.preset);
        const auto file = processor.getCurrentPresetFile();
        ASSERT_EQ (file.has_value(), c.usable);
        if (file)
        {
            EXPECT_EQ (*file, inside);
        }
    }
}

// What a host does over a session: an instance saves a preset and a pattern and the project; a new instance
// restores the project and loads both again. Everything stays inside the temporary shared folder.
TEST_F (Presets, AHostRoundTripOfPresetPatternAndProjectStaysInTheSharedFolder)
{
    juce::MemoryBlock project;
    juce::String savedState;
    const auto presetFile = presetsFolder().getChildFile ("Live.zqp");
    const auto patternFile = settings.getPatternFile ("Live Groove");
    ASSERT_TRUE (patternFile.has_value());

    {
        // The first instance lives in its own scope, so it is destroyed before the second one
        // restores the project.
        auto first = createThroughTheFactory();
        ASSERT_NE (first, nullptr);
        scramble (*first, 11);
        ASSERT_TRUE (first->savePreset (presetFile).wasOk());
        // Set by hand after saving so that the project state written next carries the preset's
        // full path.
        first->presetName = presetFile.getFullPathName();
        ASSERT_TRUE (first->savePattern (*patternFile).wasOk());
        savedState = stateText (*first);
        first->getStateInformation (project);
    }

    auto second = createThroughTheFactory();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (project.getData(), static_cast<int> (project.getSize()));
    EXPECT_EQ (second->presetName, presetFile.getFullPathName());

    // Scrambling the second instance with a different seed first means that an equal stateText
    // afterwards proves the load restored everything.
    scramble (*second, 12);
    ASSERT_TRUE (second->getCurrentPresetFile().has_value());
    ASSERT_TRUE (second->loadPreset (second->getCurrentPresetFile()->getFullPathName()).wasOk());
    EXPECT_EQ (stateText (*second), savedState);

    // Toggling step 0 of track 0 makes the pattern load visible: only loadPattern can bring the
    // state back to savedState.
    second->arpeggiator.steps[0][0] = ! second->arpeggiator.steps[0][0].load();
    ASSERT_TRUE (second->loadPattern (patternFile->getFullPathName()).wasOk());
    second->arpeggiator.numSteps = second->sequencerSteps.load();   // as the pattern menu does after a load
    EXPECT_EQ (stateText (*second), savedState);

    // The listing is the whole content below the shared folder, so a stray file written anywhere
    // during the session fails the test.
    EXPECT_EQ (everythingBelowShared(), juce::StringArray ("Quintelle", "Quintelle/Presets", "Quintelle/Presets/Krevo",
                                                           "Quintelle/Presets/Krevo/Live.zqp",
                                                           "Quintelle/Presets/Krevo/Patterns",
                                                           "Quintelle/Presets/Krevo/Patterns/Live Groove.ptr",
                                                           "Quintelle/Settings", "Quintelle/Settings/Krevo.zqs",
                                                           "Quintelle/Settings/Quintelle.zqs"));
}
