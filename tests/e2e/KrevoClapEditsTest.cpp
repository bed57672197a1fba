// The musician's edits in the editor of the built Krevo.clap, loaded in this process by our host, against what the
// host is told: each edit of state the host keeps marks its project modified, at once, also in a host that never
// answers request_callback, and merely opening the editor does not.
#include "tools/krevo-host/ClapHost.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using krevo::host::GuiAwait;
using krevo::host::GuiClick;

struct EditCase
{
    const char* name;
    std::vector<GuiClick> clicks; // the last one an edit the host must hear of
    bool markedOnce; // exactly once, rather than at least once
    bool rescans; // the values changed: the host is asked to read them again
    const char* attribute; // of the saved state, with the value the clicks leave in it; nullptr: any
    const char* value;
};

void PrintTo (const EditCase& c, std::ostream* os)
{
    *os << c.name;
}

/** An edit, and whether the host answers request_callback (some never call on_main_thread). */
using EditRun = std::tuple<EditCase, bool>;

// A preset and a pattern of the test's own in the shared documents, for the editor to load.
constexpr const char* presetName = "Edit Test";
constexpr const char* patternName =
    "Edit Test, a pattern whose name is long enough for its menu item to reach past the step bar";

class KrevoClapEdits : public ::testing::TestWithParam<EditRun>
{
protected:
    void SetUp() override
    {
        const juce::File shared (juce::String (std::getenv ("KREVO_SHARED_DOCUMENTS")));
        ASSERT_TRUE (shared.isDirectory());
        folder = shared.getChildFile ("edits");
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        presets = shared.getChildFile ("Quintelle/Presets/Krevo");

        std::string error;
        library = krevo::host::PluginLibrary::open (KREVO_CLAP_FILE, error);
        ASSERT_NE (library, nullptr) << error;

        // The strict host also reports a rescan or a modified mark inside a state load.
        krevo::host::PluginInstance::Options options;
        options.strict = true;
        options.answerCallbackRequests = std::get<1> (GetParam());
        instance = std::make_unique<krevo::host::PluginInstance> (*library, std::string(), options);
        ASSERT_TRUE (instance->isValid()) << instance->error();

        // Both made from the default state by another instance: this one's host has seen no call yet.
        krevo::host::PluginInstance maker (*library);
        std::vector<uint8_t> saved;
        ASSERT_TRUE (maker.saveState (saved));
        const auto state = juce::AudioProcessor::getXmlFromBinary (saved.data(), static_cast<int> (saved.size()));
        ASSERT_NE (state, nullptr);
        state->setAttribute ("KickPan", 0.25);
        state->setAttribute ("SequencerSteps", 20);
        ASSERT_TRUE (presets.createDirectory());
        ASSERT_TRUE (state->writeTo (presetFile()));
        state->setAttribute ("SequencerSteps", 12);
        ASSERT_TRUE (presets.getChildFile ("Patterns").createDirectory());
        ASSERT_TRUE (state->writeTo (patternFile()));
    }

    void TearDown() override
    {
        if (instance != nullptr)
            for (const auto& problem : instance->problems())
                ADD_FAILURE() << problem;

        instance.reset();
        library.reset();
        folder.deleteRecursively();
        presetFile().deleteFile();
        patternFile().deleteFile();
    }

    juce::File presetFile() const { return presets.getChildFile (juce::String (presetName) + ".zqp"); }
    juce::File patternFile() const
    {
        return presets.getChildFile ("Patterns").getChildFile (juce::String (patternName) + ".ptr");
    }

    juce::File folder, presets;
    std::unique_ptr<krevo::host::PluginLibrary> library;
    std::unique_ptr<krevo::host::PluginInstance> instance;
};

TEST_P (KrevoClapEdits, MarkTheHostProjectModified)
{
    const auto& edit = std::get<0> (GetParam());
    krevo::host::GuiShotSettings settings;
    settings.pngPath = folder.getChildFile ("edit.png").getFullPathName().toStdString();
    settings.clicks = edit.clicks;
    ASSERT_EQ (krevo::host::takeGuiShot (*instance, settings), "");

    if (edit.markedOnce)
        EXPECT_EQ (instance->markDirtyCount(), 1);
    else
        EXPECT_GE (instance->markDirtyCount(), 1);

    const auto rescans = instance->rescanFlags();
    EXPECT_EQ (! rescans.empty(), edit.rescans);
    for (const auto flags : rescans)
        EXPECT_NE (flags & CLAP_PARAM_RESCAN_VALUES, 0u);

    std::vector<uint8_t> saved;
    ASSERT_TRUE (instance->saveState (saved));
    const auto state = juce::AudioProcessor::getXmlFromBinary (saved.data(), static_cast<int> (saved.size()));
    ASSERT_NE (state, nullptr);
    if (edit.attribute != nullptr)
    {
        EXPECT_EQ (state->getStringAttribute (edit.attribute), edit.value);
    }
}

// Window points at 100 %: the second Kick step, the step bar's 16, Kick's Randomize and Clear buttons, the preset
// box's Next arrow (the test's preset is the first listed), Patterns > Load Pattern > the test's pattern, a right
// click on the Kick Volume knob and its menu's Parameter Lock > Lock (Bypass, without a lock of its own, always
// counts as locked). Opening the editor alone tells the host nothing: a grid click after it must be the one edit it
// hears of, which shows it would hear.
INSTANTIATE_TEST_SUITE_P (
    Editor, KrevoClapEdits,
    ::testing::Combine (
        ::testing::Values (
            EditCase { "OpeningOnly", { { 177, 627, 1, GuiAwait::edit } }, true, false, "KickStep1", "1" },
            EditCase { "GridStep", { { 177, 627, 1, GuiAwait::edit } }, false, false, "KickStep1", "1" },
            EditCase { "StepCount", { { 458, 527, 1, GuiAwait::edit } }, false, false, "SequencerSteps", "16" },
            EditCase { "Random", { { 840, 627, 1, GuiAwait::edit } }, false, false, nullptr, nullptr },
            EditCase { "Clear", { { 869, 627, 1, GuiAwait::edit } }, false, false, "KickStep0", "0" },
            EditCase { "PresetLoad", { { 333, 42, 1, GuiAwait::edit } }, false, true, "KickPan", "0.25" },
            EditCase { "PatternLoad",
                       { { 200, 486, 1, GuiAwait::menu }, { 222, 528, 1, GuiAwait::menu }, { 800, 528, 1, GuiAwait::edit } },
                       false,
                       false,
                       "SequencerSteps",
                       "12" },
            EditCase { "Lock",
                       { { 94, 378, 3, GuiAwait::menu }, { 160, 366, 1, GuiAwait::menu }, { 278, 315, 1, GuiAwait::edit } },
                       false,
                       false,
                       "ParameterLock",
                       "Kick Volume|Bypass" }),
        ::testing::Bool()),
    [] (const auto& info)
    { return std::string (std::get<0> (info.param).name) + (std::get<1> (info.param) ? "" : "_NoCallback"); });
} // namespace
