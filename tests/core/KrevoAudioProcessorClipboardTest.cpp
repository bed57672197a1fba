#include "core/KrevoAudioProcessor.h"

#include "tests/core/HostileDocuments.h"
#include "tests/core/KrevoFilesTestSupport.h"
#include "tests/support/WorstShapeBound.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

// The system clipboard needs a display on Linux: this binary runs under a virtual one (label gui).
namespace
{
using Clipboard = krevo::test::SharedFolderFixture;
}

TEST_F (Clipboard, CopyPutsTheStateElementOnTheClipboardAndPasteRestoresIt)
{
    KrevoAudioProcessor processor;
    scramble (processor, 3);
    processor.presetName = presetsFolder().getChildFile ("Groove.zqp").getFullPathName();
    processor.setLockedParameters ({ "Kick Volume" });
    const auto copied = stateText (processor);

    processor.copyStateToClipboard();
    const auto text = juce::SystemClipboard::getTextFromClipboard();
    ASSERT_TRUE (text.startsWith ("<?xml"));
    const auto element = juce::parseXML (text);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getTagName(), "Krevo_SETTINGS");
    EXPECT_FALSE (element->hasAttribute ("Preset"));
    EXPECT_FALSE (element->hasAttribute ("ParameterLock"));

    scramble (processor, 4);
    processor.parameters[31]->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (processor.pasteStateFromClipboard());

    // Unlike a preset, a paste overwrites locked parameters and the bypass too.
    EXPECT_EQ (stateText (processor), copied);
    EXPECT_EQ (processor.parameters[31]->getValue(), 0.0f);
}

TEST_F (Clipboard, TextThatIsNoStateChangesNothing)
{
    KrevoAudioProcessor processor;
    scramble (processor, 5);
    const auto before = stateText (processor);

    for (const auto* text : { "", "just words", R"(<Other KickVolume="0.5"/>)",
                              R"(<Krevo_SETTINGS KickVolume="0.5/>)" })
    {
        SCOPED_TRACE (text);
        juce::SystemClipboard::copyTextToClipboard (text);
        EXPECT_FALSE (processor.pasteStateFromClipboard());
        EXPECT_EQ (stateText (processor), before);
    }
}

TEST_F (Clipboard, HostileTextIsRefusedInLinearTimeAndChangesAndWritesNothing)
{
    KrevoAudioProcessor processor;
    scramble (processor, 6);
    const auto before = stateText (processor);
    const auto listing = everythingBelowShared();

    for (const auto& document : krevo::test::hostileDocuments())
    {
        // files only: the clipboard holds text, never a NUL, invalid UTF-8 or a special file
        if (document.kind != krevo::test::HostileDocument::Kind::text || ! document.clipboardText)
            continue;

        SCOPED_TRACE (document.name);
        juce::SystemClipboard::copyTextToClipboard (juce::String::fromUTF8 (document.bytes.data(),
                                                                           static_cast<int> (document.bytes.size())));
        ASSERT_EQ (juce::SystemClipboard::getTextFromClipboard().getNumBytesAsUTF8(), document.bytes.size());
        const auto startMs = krevo::test::processCpuMs();
        EXPECT_FALSE (processor.pasteStateFromClipboard());
        const auto elapsedMs = krevo::test::processCpuMs() - startMs;

        RecordProperty (std::string (document.name) + "RefusedAfterCpuMs", juce::String (elapsedMs, 2).toStdString());
        EXPECT_LT (elapsedMs, krevo::test::worstShapeBoundMs);
        EXPECT_EQ (stateText (processor), before);
        EXPECT_EQ (everythingBelowShared(), listing);
    }
}
