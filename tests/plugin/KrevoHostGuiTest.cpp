// The offline host's editor mode on the test synth: what a host's window shows, and clicks that reach the editor.
#include "tools/krevo-host/ClapHost.h"

#include <juce_graphics/juce_graphics.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace
{
// Unlike the strict fixture in the CLAP tests, this instance uses the default options.
class KrevoHostGui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        library = krevo::host::PluginLibrary::open (KREVO_TEST_SYNTH_CLAP, error);
        ASSERT_NE (library, nullptr) << error;
        instance = std::make_unique<krevo::host::PluginInstance> (*library);
        ASSERT_TRUE (instance->isValid()) << instance->error();
        // The screenshot is written inside the temporary folder, which tests create with
        // createFolder first.
        settings.pngPath = folder.getFile().getChildFile ("editor.png").getFullPathName().toStdString();
    }

    void TearDown() override
    {
        if (instance != nullptr)
            for (const auto& problem : instance->problems())
                ADD_FAILURE() << problem;
    }

    [[nodiscard]] juce::Image picture() const
    {
        return juce::ImageFileFormat::loadFrom (juce::File (settings.pngPath));
    }

    // The hidden temporary file's path serves as a folder: createFolder makes the directory and
    // the destructor deletes it with its contents.
    juce::TemporaryFile folder { "", juce::TemporaryFile::useHiddenFile };
    std::unique_ptr<krevo::host::PluginLibrary> library;
    std::unique_ptr<krevo::host::PluginInstance> instance;
    krevo::host::GuiShotSettings settings;

    void createFolder() { folder.getFile().createDirectory(); }

public:
    ~KrevoHostGui() override { folder.getFile().deleteRecursively(); }
};

TEST_F (KrevoHostGui, SavesWhatTheEditorShowsAndClicksReachIt)
{
    createFolder();
    // the click's parameter change is told to the host, and the switch then drawn lit
    settings.clicks = { { 50, 50, 1, krevo::host::GuiAwait::edit } };
    // Names the pixel (100, 100) and its unlit colour, 0x303030, which the editor paints while
    // Click is off.
    settings.awaitChange = krevo::host::GuiPixelChange { 100, 100, 0x303030 };
    ASSERT_EQ (krevo::host::takeGuiShot (*instance, settings), "");

    const auto image = picture();
    ASSERT_TRUE (image.isValid());
    // The default size of 456 x 336 is half the editor's largest size.
    EXPECT_EQ (image.getWidth(), 456);
    EXPECT_EQ (image.getHeight(), 336);
    EXPECT_EQ (image.getPixelAt (100, 100).getARGB(), 0xffe0c020u) << "the click switched Click on";
    EXPECT_EQ (image.getPixelAt (350, 100).getARGB(), 0xff204080u);

    // Parameter 49 is Click, which the press switched from 0 to 1.
    EXPECT_EQ (instance->paramValue (49).value_or (-1.0), 1.0);
}

TEST_F (KrevoHostGui, AsksForASizeWithinTheEditorsLimits)
{
    createFolder();
    settings.size = std::make_pair (5000u, 5000u);
    ASSERT_EQ (krevo::host::takeGuiShot (*instance, settings), "");
    // The 5000 x 5000 request is limited to the editor's largest size, 912 x 672.
    EXPECT_EQ (picture().getBounds(), juce::Rectangle<int> (0, 0, 912, 672));
}

TEST_F (KrevoHostGui, SaysSoWhenThereIsNoDisplay)
{
    const juce::String display (std::getenv ("DISPLAY"));
    ::unsetenv ("DISPLAY");
    const auto problem = krevo::host::takeGuiShot (*instance, settings);
    ::setenv ("DISPLAY", display.toRawUTF8(), 1);
    EXPECT_NE (problem.find ("no display"), std::string::npos) << problem;
}
} // namespace
