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
using krevo::host::GuiClick;

struct EditCase
{
    const char* name;
    std::vector<GuiClick> clicks;
    bool marks;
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
    // Generous: on two busy cores the first paints and a sub-menu's opening have come later than 700 ms
    settings.waitMs = 1500;
    settings.clickWaitMs = 1200; // a menu also takes no click in its first quarter second
    settings.clicks = GetParam().clicks;
    ASSERT_EQ (krevo::host::takeGuiShot (*instance, settings), "");
    instance->pumpMainThread (50);

    if (GetParam().marks)
        EXPECT_GE (instance->markDirtyCount(), 1);
    else
        EXPECT_EQ (instance->markDirtyCount(), 0);

    std::vector<uint8_t> saved;
    ASSERT_TRUE (instance->saveState (saved));
    const auto state = juce::AudioProcessor::getXmlFromBinary (saved.data(), static_cast<int> (saved.size()));
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getStringAttribute (GetParam().attribute), GetParam().value);
}

// Window points at 100 %: the second Kick step, the step bar's 16, a right click on the Kick Volume knob and its
// menu's Parameter Lock > Lock (Bypass, without a lock of its own, always counts as locked). A synthetic click on a
// sub-menu item is now and then not taken (about one run in five, with the item highlighted), so Lock is clicked
// twice: once the menu has closed, the second click lands on bare panel and changes nothing.
INSTANTIATE_TEST_SUITE_P (Editor, KrevoClapEdits,
                          ::testing::Values (EditCase { "OpeningOnly", {}, false, "SequencerSteps", "32" },
                                             EditCase { "GridStep", { { 177, 627 } }, true, "KickStep1", "1" },
                                             EditCase { "StepCount", { { 458, 527 } }, true, "SequencerSteps", "16" },
                                             EditCase { "Lock",
                                                        { { 94, 378, 3 }, { 160, 366 }, { 278, 315 }, { 278, 315 } },
                                                        true,
                                                        "ParameterLock",
                                                        "Kick Volume|Bypass" }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
