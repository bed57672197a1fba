#include "core/Clipboard.h"
#include "core/KrevoAudioProcessor.h"
#include "core/UntrustedXml.h"
#include "core/X11SelectionOwner.h"

#include "tests/core/HostileDocuments.h"
#include "tests/core/KrevoFilesTestSupport.h"
#include "tests/support/WorstShapeBound.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <chrono>

// The system clipboard needs a display on Linux: this binary runs under a virtual one (label gui).
namespace
{
using Clipboard = krevo::test::SharedFolderFixture;

constexpr auto readLimit = static_cast<size_t> (krevo::UntrustedXml::maxBytes);

std::string clipboardBytes()
{
    const auto bytes = krevo::Clipboard().readBytes (readLimit);
    return { static_cast<const char*> (bytes.getData()), bytes.getSize() };
}

int openFileCount()
{
    return juce::File ("/proc/self/fd").getNumberOfChildFiles (juce::File::findFilesAndDirectories);
}
} // namespace

TEST_F (Clipboard, CopyPutsTheStateElementOnTheClipboardAndPasteRestoresIt)
{
    KrevoAudioProcessor processor;
    scramble (processor, 3);
    processor.presetName = presetsFolder().getChildFile ("Groove.zqp").getFullPathName();
    processor.setLockedParameters ({ "Kick Volume" });
    const auto copied = stateText (processor);

    processor.copyStateToClipboard();
    const juce::String text (clipboardBytes());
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

    // another instance pastes it too
    KrevoAudioProcessor other;
    EXPECT_TRUE (other.pasteStateFromClipboard());
    EXPECT_EQ (stateText (other), copied);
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
        ASSERT_TRUE (krevo::Clipboard().copyText (text));
        EXPECT_FALSE (processor.pasteStateFromClipboard());
        EXPECT_EQ (stateText (processor), before);
    }
}

TEST_F (Clipboard, HostileBytesAreRefusedInLinearTimeAndChangeAndWriteNothing)
{
    KrevoAudioProcessor processor;
    scramble (processor, 6);
    const auto before = stateText (processor);
    const auto listing = everythingBelowShared();

    // Another program's clipboard can hold any bytes: NUL, invalid UTF-8, more than a paste reads.
    krevo::X11SelectionOwner owner;
    for (const auto& document : krevo::test::hostileDocuments())
    {
        if (document.kind != krevo::test::HostileDocument::Kind::text)
            continue;

        SCOPED_TRACE (document.name);
        ASSERT_TRUE (owner.own (document.bytes));
        ASSERT_EQ (clipboardBytes(), document.bytes.size() <= readLimit ? document.bytes : std::string());
        const auto startMs = krevo::test::processCpuMs();
        EXPECT_FALSE (processor.pasteStateFromClipboard());
        const auto elapsedMs = krevo::test::processCpuMs() - startMs;

        RecordProperty (std::string (document.name) + "RefusedAfterCpuMs", juce::String (elapsedMs, 2).toStdString());
        EXPECT_LT (elapsedMs, krevo::test::worstShapeBoundMs);
        EXPECT_EQ (stateText (processor), before);
        EXPECT_EQ (everythingBelowShared(), listing);
    }
}

TEST_F (Clipboard, APasteFromAnOwnerThatNeverAnswersEndsAndChangesNothing)
{
    KrevoAudioProcessor processor;
    scramble (processor, 7);
    const auto before = stateText (processor);

    // The framework's owner answers only from this thread's message loop, which the paste keeps waiting: as a
    // host's clipboard does while its main thread runs the paste.
    KrevoAudioProcessor copier;
    juce::SystemClipboard::copyTextToClipboard (stateText (copier));
    // a reading of its own sends the server the ownership it left queued on its connection
    ASSERT_EQ (juce::SystemClipboard::getTextFromClipboard(), stateText (copier));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE (processor.pasteStateFromClipboard());
    const auto waitedMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();

    // The wait is the reader's own deadline, under a second; the bound leaves a loaded machine room beyond it.
    RecordProperty ("GaveUpAfterMs", juce::String (waitedMs, 1).toStdString());
    EXPECT_LT (waitedMs, 3000.0);
    EXPECT_EQ (stateText (processor), before);
}

TEST_F (Clipboard, TheOwnerEndsWithTheLastUser)
{
    const auto filesBefore = openFileCount();
    {
        krevo::Clipboard first;
        auto second = std::make_unique<krevo::Clipboard>();
        ASSERT_TRUE (second->copyText ("<copied/>"));
        const auto filesOwning = openFileCount();
        EXPECT_GT (filesOwning, filesBefore); // its connection to the display

        second.reset();
        EXPECT_EQ (openFileCount(), filesOwning);
        EXPECT_EQ (clipboardBytes(), "<copied/>");
    }

    // Its descriptors are closed once its thread has been joined, so none left open means no thread left either.
    EXPECT_EQ (openFileCount(), filesBefore);
}
