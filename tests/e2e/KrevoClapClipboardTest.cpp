// Copy and Paste settings in the editor of the built Krevo.clap against a host that, like Qt, asks the clipboard's
// new owner for its targets from its main thread and waits: the owner must answer without that thread.
#include "tools/krevo-host/ClapHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using krevo::host::GuiAwait;
using krevo::host::GuiClick;

// Options, then Copy / Paste, then its item, at 100 %.
const std::vector<GuiClick> copySettings { { 850, 35, 1, GuiAwait::menu },
                                           { 766, 108, 1, GuiAwait::menu },
                                           { 645, 108, 1, GuiAwait::clipboard } };
const std::vector<GuiClick> pasteSettings { { 850, 35, 1, GuiAwait::menu },
                                            { 766, 108, 1, GuiAwait::menu },
                                            { 645, 129, 1, GuiAwait::edit } };
const GuiClick firstKickStep { 177, 627, 1, GuiAwait::edit };

juce::String clickArgument (const GuiClick& click)
{
    const char* awaits[] = { "", ",menu", ",edit", ",clipboard" };
    return juce::String (click.x) + "," + juce::String (click.y) + awaits[static_cast<int> (click.await)];
}

class KrevoClapClipboard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const juce::File shared (juce::String (std::getenv ("KREVO_SHARED_DOCUMENTS")));
        ASSERT_TRUE (shared.isDirectory());
        folder = shared.getChildFile ("clipboard");
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());

        std::string error;
        library = krevo::host::PluginLibrary::open (KREVO_CLAP_FILE, error);
        ASSERT_NE (library, nullptr) << error;

        // A state unlike the default one, made by an instance of its own.
        krevo::host::PluginInstance maker (*library);
        std::vector<uint8_t> saved;
        ASSERT_TRUE (maker.saveState (saved));
        auto state = juce::AudioProcessor::getXmlFromBinary (saved.data(), static_cast<int> (saved.size()));
        ASSERT_NE (state, nullptr);
        state->setAttribute ("KickPan", 0.25);
        state->setAttribute ("SequencerSteps", 12);
        state->setAttribute ("KickStep1", 0);
        juce::MemoryBlock bytes;
        juce::AudioProcessor::copyXmlToBinary (*state, bytes);
        copiedState = folder.getChildFile ("copied.state");
        ASSERT_TRUE (copiedState.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    /** Runs krevo-host on the editor with these clicks and saves the state after them; returns its output. */
    juce::String runHost (const juce::String& name, const std::vector<GuiClick>& clicks, bool loadCopiedState)
    {
        juce::StringArray args { KREVO_HOST_FILE, KREVO_CLAP_FILE, "--gui-shot",
                                 folder.getChildFile (name + ".png").getFullPathName() };
        if (loadCopiedState)
            args.addArray ({ "--load-state", copiedState.getFullPathName() });
        for (const auto& click : clicks)
            args.addArray ({ "--gui-click", clickArgument (click) });
        args.addArray ({ "--save-state", folder.getChildFile (name + ".state").getFullPathName() });

        juce::ChildProcess host;
        if (! host.start (args))
        {
            ADD_FAILURE() << "krevo-host did not start";
            return {};
        }
        const auto output = host.readAllProcessOutput();
        EXPECT_EQ (host.getExitCode(), 0u) << output;
        return output;
    }

    /** A saved state as the attributes that tell a paste. */
    static juce::String attributesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        const auto state = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), static_cast<int> (bytes.getSize()));
        if (state == nullptr)
            return "no state";
        return state->getStringAttribute ("KickPan") + " " + state->getStringAttribute ("SequencerSteps") + " "
               + state->getStringAttribute ("KickStep1");
    }

    static void expectAnsweredAtOnce (const juce::String& output)
    {
        // the host waited with its main thread, so an answer at all came from elsewhere; 1 s is what a musician allows
        const auto line = output.fromFirstOccurrenceOf ("Clipboard targets ", false, false)
                              .upToFirstOccurrenceOf ("\n", false, false);
        ASSERT_TRUE (line.startsWith ("answered in ")) << output;
        EXPECT_LT (line.fromFirstOccurrenceOf ("in ", false, false).getDoubleValue(), 1000.0) << line;
        const auto targets = juce::StringArray::fromTokens (line.fromFirstOccurrenceOf (":", false, false), false);
        for (const auto* target : { "TARGETS", "UTF8_STRING", "STRING" })
            EXPECT_TRUE (targets.contains (target)) << line;
    }

    const juce::String copied { "0.25 12 0" };

    juce::File folder, copiedState;
    std::unique_ptr<krevo::host::PluginLibrary> library;
};

TEST_F (KrevoClapClipboard, CopySettingsAnswersTheHostAtOnceAndPastesBackInTheSameInstance)
{
    auto clicks = copySettings;
    clicks.push_back (firstKickStep);
    clicks.insert (clicks.end(), pasteSettings.begin(), pasteSettings.end());

    expectAnsweredAtOnce (runHost ("same", clicks, true));
    EXPECT_EQ (attributesOf (folder.getChildFile ("same.state")), copied);
}

TEST_F (KrevoClapClipboard, ACopyPastesInAnotherProcessAndAnotherInstance)
{
    // The copying instance lives in this process, whose main thread then only waits for the other process.
    krevo::host::PluginInstance copier (*library);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (copiedState.loadFileAsData (bytes));
    const auto* data = static_cast<const uint8_t*> (bytes.getData());
    ASSERT_TRUE (copier.loadState ({ data, data + bytes.getSize() }));
    krevo::host::GuiShotSettings shot;
    shot.pngPath = folder.getChildFile ("copier.png").getFullPathName().toStdString();
    shot.clicks = copySettings;
    ASSERT_EQ (krevo::host::takeGuiShot (copier, shot), "");

    runHost ("otherProcess", pasteSettings, false);
    EXPECT_EQ (attributesOf (folder.getChildFile ("otherProcess.state")), copied);

    krevo::host::PluginInstance paster (*library);
    shot.pngPath = folder.getChildFile ("paster.png").getFullPathName().toStdString();
    shot.clicks = pasteSettings;
    ASSERT_EQ (krevo::host::takeGuiShot (paster, shot), "");
    std::vector<uint8_t> pasted;
    ASSERT_TRUE (paster.saveState (pasted));
    const auto pastedState = folder.getChildFile ("otherInstance.state");
    ASSERT_TRUE (pastedState.replaceWithData (pasted.data(), pasted.size()));
    EXPECT_EQ (attributesOf (pastedState), copied);
}
} // namespace
