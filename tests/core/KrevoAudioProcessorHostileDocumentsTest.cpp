/*
 * Feeds every hostile document into the processor through six entry points, one test case per
 * pairing, and checks that each is refused within a CPU-time bound. A case also checks that the
 * processor's state and options are unchanged and that nothing on disk was written. For the file
 * entry points, the document is first planted at the path that entry reads. For the host state, it
 * is wrapped as framed state bytes instead. The three entries that run at start are exercised by
 * constructing a second processor after planting.
 */
#include "core/KrevoAudioProcessor.h"

#include "tests/core/HostileDocuments.h"
#include "tests/core/KrevoFilesTestSupport.h"
#include "tests/support/FramedState.h"
#include "tests/support/WorstShapeBound.h"

#include <gtest/gtest.h>

// Every way a document from outside reaches the processor without a display, fed every hostile document.
namespace
{
using krevo::test::HostileDocument;

// The last three entries are driven by constructing a new processor, which reads its file while
// starting.
enum class EntryPoint { hostState, presetLoad, patternLoad, initPresetAtStart, productSettingsAtStart, makerSettingsAtStart };

struct HostileCase
{
    EntryPoint entry;
    std::string name;
    HostileDocument document;
};

// Builds the cross product of entries and documents, named like "PresetLoad_InvalidUtf8". It
// leaves out InvalidUtf8 for the two settings files, and for the host state it keeps only
// documents of kind text.
std::vector<HostileCase> hostileCases()
{
    const std::pair<EntryPoint, const char*> entries[] = {
        { EntryPoint::hostState, "HostState" },           { EntryPoint::presetLoad, "PresetLoad" },
        { EntryPoint::patternLoad, "PatternLoad" },       { EntryPoint::initPresetAtStart, "InitPresetAtStart" },
        { EntryPoint::productSettingsAtStart, "ProductSettingsAtStart" },
        { EntryPoint::makerSettingsAtStart, "MakerSettingsAtStart" },
    };

    std::vector<HostileCase> cases;
    for (const auto& [entry, entryName] : entries)
        for (const auto& document : krevo::test::hostileDocuments())
        {
            // a settings file that is not UTF-8 is read as Latin-1, which this one is (GlobalSettingsTest)
            const bool settingsFile =
                entry == EntryPoint::productSettingsAtStart || entry == EntryPoint::makerSettingsAtStart;
            if (settingsFile && std::string (document.name) == "InvalidUtf8")
                continue;

            if (entry != EntryPoint::hostState || document.kind == HostileDocument::Kind::text)   // a state is bytes
                cases.push_back ({ entry, std::string (entryName) + "_" + document.name, document });
        }

    return cases;
}

/** Everything a hostile document could have changed: the full host state and the options of the settings files. */
juce::String snapshotOf (KrevoAudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    // Drops the first 8 bytes and the final byte of the state block and keeps the text between
    // them, so two snapshots compare as readable strings.
    auto text = juce::String::fromUTF8 (static_cast<const char*> (state.getData()) + 8, static_cast<int> (state.getSize()) - 9);
    // The trigger notes, mouse handedness, step count and rate are appended so that a change to a
    // settings-file option also shows as a differing snapshot.
    for (const auto note : processor.triggerNotes)
        text << " note " << note;
    text << " left-handed " << (processor.leftHandedMouse ? 1 : 0) << " steps " << processor.sequencerSteps.load()
         << " rate " << processor.currentRate.load();
    return text;
}

class HostileDocuments : public krevo::test::SharedFolderFixture,
                         public ::testing::WithParamInterface<HostileCase>
{
protected:
    // Maps each entry to the file it reads; the host state has no file and gets the default File,
    // which the test uses to skip planting.
    juce::File fileFor (EntryPoint entry) const
    {
        switch (entry)
        {
            case EntryPoint::hostState:              return {};
            case EntryPoint::presetLoad:             return presetsFolder().getChildFile ("Hostile.zqp");
            case EntryPoint::patternLoad:            return settings.getPatternsFolder().getChildFile ("Hostile.ptr");
            case EntryPoint::initPresetAtStart:      return presetsFolder().getChildFile ("Init.zqp");
            case EntryPoint::productSettingsAtStart: return settings.getProductSettingsFile();
            case EntryPoint::makerSettingsAtStart:   return settings.getMakerSettingsFile();
        }

        // Reached only for a value outside the enum.
        return {};
    }
};

TEST_P (HostileDocuments, AreRefusedInLinearTimeAndChangeAndWriteNothing)
{
    const auto& c = GetParam();

    // the first instance lays out the folders and is what a clean start gives
    KrevoAudioProcessor processor;
    // Taken before anything is planted, so it is what a clean start gives; the startup entries are
    // later compared with this instance's snapshot.
    const auto before = snapshotOf (processor);

    const auto file = fileFor (c.entry);
    if (file != juce::File())
    {
        ASSERT_TRUE (krevo::test::plant (c.document, file));
    }

    // The planted file and the folder listing are recorded before the entry runs, so a rewrite,
    // deletion or extra file made by the refusal shows up afterwards.
    const auto planted = krevo::test::describe (file);
    const auto listing = everythingBelowShared();
    std::unique_ptr<KrevoAudioProcessor> started;
    // CPU time of the process, so a loaded machine's wall-clock delays do not count against the
    // bound.
    const auto startMs = krevo::test::processCpuMs();

    switch (c.entry)
    {
        case EntryPoint::hostState:
        {
            const auto state = krevo::test::framedState (c.document.bytes);
            // The refusal must be reported as false, not just leave the state alone.
            EXPECT_FALSE (processor.loadStateChecked (state.getData(), state.getSize()));
            break;
        }
        case EntryPoint::presetLoad:
        {
            const auto result = processor.loadPreset (file.getFullPathName());
            EXPECT_TRUE (result.failed());
            // The error message must begin with the quoted file name.
            EXPECT_TRUE (result.getErrorMessage().startsWith ("\"Hostile.zqp\"")) << result.getErrorMessage();
            break;
        }
        case EntryPoint::patternLoad:
        {
            const auto result = processor.loadPattern (file.getFullPathName());
            EXPECT_TRUE (result.failed());
            EXPECT_TRUE (result.getErrorMessage().startsWith ("The pattern file could not be read. "))
                << result.getErrorMessage();
            break;
        }
        case EntryPoint::initPresetAtStart:
        case EntryPoint::productSettingsAtStart:
        case EntryPoint::makerSettingsAtStart:
            // The new instance reads the planted file while it is constructed; its snapshot must
            // equal the clean-start one.
            started = std::make_unique<KrevoAudioProcessor>();
            break;
    }

    const auto elapsedMs = krevo::test::processCpuMs() - startMs;
    RecordProperty ("refusedAfterCpuMs", juce::String (elapsedMs, 2).toStdString());
    EXPECT_LT (elapsedMs, krevo::test::worstShapeBoundMs);

    // Startup cases compare the newly constructed instance; the others compare the processor the
    // document was fed to.
    EXPECT_EQ (snapshotOf (started != nullptr ? *started : processor), before);
    EXPECT_EQ (krevo::test::describe (file), planted);
    EXPECT_EQ (everythingBelowShared(), listing);
}

INSTANTIATE_TEST_SUITE_P (EveryEntryPoint, HostileDocuments, ::testing::ValuesIn (hostileCases()),
                          [] (const auto& info) { return info.param.name; });
} // namespace
