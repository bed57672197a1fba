#include "editor/KrevoProcessorEditor.h"

#include "editor/KrevoPluginWindow.h"
#include "tests/core/KrevoFilesTestSupport.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
struct ScaleCase
{
    const char* name;
    double scale;
    int width, height;
};

class EditorSizeForScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P (EditorSizeForScale, CutsTowardZeroWithinLimits)
{
    const auto size = KrevoProcessorEditor::sizeForScale (GetParam().scale);
    EXPECT_EQ (size, juce::Point<int> (GetParam().width, GetParam().height));
}

INSTANTIATE_TEST_SUITE_P (Frame, EditorSizeForScale, ::testing::Values (
    ScaleCase { "One", 1.0, 912, 672 },
    ScaleCase { "ThreeQuarters", 0.75, 684, 504 },
    ScaleCase { "OneAndAQuarter", 1.25, 1140, 840 },
    ScaleCase { "NotWhole", 0.6, 547, 403 },
    ScaleCase { "NotANumber", std::numeric_limits<double>::quiet_NaN(), 912, 672 },
    ScaleCase { "Infinite", std::numeric_limits<double>::infinity(), 912, 672 },
    ScaleCase { "TooLarge", 5.0, 1824, 1344 },
    ScaleCase { "TooSmall", 0.1, 456, 336 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (EditorScaleForWidth, KeptToHalfAndDouble)
{
    const std::pair<int, double> cases[] = { { 456, 0.5 }, { 1824, 2.0 }, { 300, 0.5 }, { 4000, 2.0 }, { 912, 1.0 },
                                             { 684, 0.75 }, { 0, 0.5 }, { -20, 0.5 } };
    for (const auto& [width, scale] : cases)
        EXPECT_DOUBLE_EQ (KrevoProcessorEditor::scaleForWidth (width), scale) << width;
}

class EditorFrame : public krevo::test::SharedFolderFixture
{
protected:
    juce::String storedAttribute (const char* key)
    {
        orvane::GlobalSettings reader;
        reader.loadProductSettings (true);
        return reader.getProductString (key, "missing");
    }
};

TEST_F (EditorFrame, OpensAtTheStoredScaleAndScalesTheCanvas)
{
    writeProductSettings ("WindowSize=\"0.75\"");
    KrevoAudioProcessor processor;
    KrevoProcessorEditor editor (processor);

    EXPECT_EQ (editor.getWidth(), 684);
    EXPECT_EQ (editor.getHeight(), 504);
    ASSERT_NE (editor.getPluginWindow(), nullptr);
    EXPECT_EQ (editor.getPluginWindow()->getBounds(), juce::Rectangle<int> (912, 672));
    EXPECT_EQ (editor.getPluginWindow()->getTransform(), juce::AffineTransform::scale (0.75f));

    editor.setSize (1140, 840);
    EXPECT_DOUBLE_EQ (processor.windowScale, 1.25);
    EXPECT_EQ (editor.getPluginWindow()->getTransform(), juce::AffineTransform::scale (1.25f));
}

TEST_F (EditorFrame, OpeningWritesOnlyTheWindowSizeAfterTheDelay)
{
    writeProductSettings ("WindowSize=\"1.25\"");
    KrevoAudioProcessor processor;

    // Another instance changes the note mapping after this one started: the delayed save must keep it.
    writeProductSettings ("WindowSize=\"1.25\" KickNote=\"50\"");
    KrevoProcessorEditor editor (processor);
    editor.setSize (684, 504);

    krevo::test::pumpMessagesFor (1200);
    EXPECT_EQ (storedAttribute ("WindowSize"), "1.25");
    EXPECT_TRUE (editor.isSavePending());

    EXPECT_TRUE (krevo::test::pumpMessagesUntil ([&] { return ! editor.isSavePending(); }, 2000));
    EXPECT_EQ (storedAttribute ("WindowSize"), "0.75");
    EXPECT_EQ (storedAttribute ("KickNote"), "50");
    EXPECT_EQ (storedAttribute ("StartNote"), "missing");
}

TEST_F (EditorFrame, APendingSaveIsWrittenOnClose)
{
    KrevoAudioProcessor processor;
    {
        KrevoProcessorEditor editor (processor);
        editor.setSize (1824, 1344);
        EXPECT_TRUE (editor.isSavePending());
    }
    EXPECT_EQ (storedAttribute ("WindowSize"), "2.0");
}

TEST_F (EditorFrame, SaveGlobalSettingsWritesEveryKeyInOneSave)
{
    KrevoAudioProcessor processor;
    processor.windowScale = 0.75;
    processor.setTriggerNote (1, 41);
    processor.startNote = 70;

    EXPECT_TRUE (saveGlobalSettings (processor));
    EXPECT_EQ (storedAttribute ("WindowSize"), "0.75");
    EXPECT_EQ (storedAttribute ("SnareNote"), "41");
    EXPECT_EQ (storedAttribute ("StartNote"), "70");
    for (const auto* key : { "KickNote", "HiHat1Note", "HiHat2Note", "CymbalNote", "StopNote", "StartWithKey",
                             "DetectNoteOff", "ArpReset", "Velocity", "Dynamic", "OneShot", "Brightness", "Contrast" })
        EXPECT_NE (storedAttribute (key), "missing") << key;
}
} // namespace
