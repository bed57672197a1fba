// The musician's edits in the editor of the built Krevo.clap, loaded in this process by our host, against what the
// host is told: each edit of state the host keeps marks its project modified, and merely opening the editor does not.
#include "tools/krevo-host/ClapHost.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <memory>
#include <string>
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
    const char* attribute; // of the saved state, with the value the clicks leave in it
    const char* value;
};

void PrintTo (const EditCase& c, std::ostream* os)
{
    *os << c.name;
}

class KrevoClapEdits : public ::testing::TestWithParam<EditCase>
{
protected:
    void SetUp() override
    {
        const juce::File shared (juce::String (std::getenv ("KREVO_SHARED_DOCUMENTS")));
        ASSERT_TRUE (shared.isDirectory());
        folder = shared.getChildFile ("edits");
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());

        std::string error;
        library = krevo::host::PluginLibrary::open (KREVO_CLAP_FILE, error);
        ASSERT_NE (library, nullptr) << error;
        instance = std::make_unique<krevo::host::PluginInstance> (*library);
        ASSERT_TRUE (instance->isValid()) << instance->error();
    }

    void TearDown() override
    {
        if (instance != nullptr)
            for (const auto& problem : instance->problems())
                ADD_FAILURE() << problem;

        instance.reset();
        library.reset();
        folder.deleteRecursively();
    }

    juce::File folder;
    std::unique_ptr<krevo::host::PluginLibrary> library;
    std::unique_ptr<krevo::host::PluginInstance> instance;
};

TEST_P (KrevoClapEdits, MarkTheHostProjectModified)
{
    krevo::host::GuiShotSettings settings;
    settings.pngPath = folder.getChildFile ("edit.png").getFullPathName().toStdString();
    settings.clicks = GetParam().clicks;
    ASSERT_EQ (krevo::host::takeGuiShot (*instance, settings), "");

    if (GetParam().markedOnce)
        EXPECT_EQ (instance->markDirtyCount(), 1);
    else
        EXPECT_GE (instance->markDirtyCount(), 1);

    std::vector<uint8_t> saved;
    ASSERT_TRUE (instance->saveState (saved));
    const auto state = juce::AudioProcessor::getXmlFromBinary (saved.data(), static_cast<int> (saved.size()));
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getStringAttribute (GetParam().attribute), GetParam().value);
}

// Window points at 100 %: the second Kick step, the step bar's 16, a right click on the Kick Volume knob and its
// menu's Parameter Lock > Lock (Bypass, without a lock of its own, always counts as locked). Opening the editor alone
// tells the host nothing: a grid click after it must be the one edit it hears of, which shows it would hear.
INSTANTIATE_TEST_SUITE_P (
    Editor, KrevoClapEdits,
    ::testing::Values (
        EditCase { "OpeningOnly", { { 177, 627, 1, GuiAwait::edit } }, true, "KickStep1", "1" },
        EditCase { "GridStep", { { 177, 627, 1, GuiAwait::edit } }, false, "KickStep1", "1" },
        EditCase { "StepCount", { { 458, 527, 1, GuiAwait::edit } }, false, "SequencerSteps", "16" },
        EditCase { "Lock",
                   { { 94, 378, 3, GuiAwait::menu }, { 160, 366, 1, GuiAwait::menu }, { 278, 315, 1, GuiAwait::edit } },
                   false,
                   "ParameterLock",
                   "Kick Volume|Bypass" }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
