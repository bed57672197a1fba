// Accelerated painting where the display offers it, plain painting where it does not: this binary runs once on a
// display with GLX and once on one started with "-extension GLX".
#include "editor/KrevoPluginWindow.h"

#include "core/KrevoAudioProcessor.h"
#include "editor/KrevoProcessorEditor.h"
#include "tests/core/KrevoFilesTestSupport.h"
#include "tests/support/MessagePump.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// Opens the display named by the environment; without one, GLX counts as absent.
bool displayHasGlx()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    int opcode = 0, event = 0, error = 0;
    const auto has = XQueryExtension (display, "GLX", &opcode, &event, &error) != 0;
    XCloseDisplay (display);
    return has;
}

// Samples every seventh pixel in both directions and returns the spread between the darkest and
// brightest; an unpainted or single-colour snapshot gives nearly zero.
float brightnessSpread (const juce::Image& image)
{
    float lowest = 1.0f, highest = 0.0f;
    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
        {
            const auto v = image.getPixelAt (x, y).getPerceivedBrightness();
            lowest = std::min (lowest, v);
            highest = std::max (highest, v);
        }
    return highest - lowest;
}

class OpenGL : public krevo::test::SharedFolderFixture {};

// Asks for acceleration through the maker setting, shows the editor, then waits up to 6000 ms
// until OpenGL is attached or the request is withdrawn. Which outcome is expected depends on
// whether the display offers GLX.
TEST_F (OpenGL, AttachesWithGlxAndOtherwisePaintsWithoutIt)
{
    writeMakerSettings ("ZQ-AccelerateGUI=\"1\"");
    KrevoAudioProcessor processor;
    KrevoProcessorEditor editor (processor);
    auto& window = *editor.getPluginWindow();

    editor.addToDesktop (0);
    editor.setVisible (true);
    const auto settled = krevo::test::pumpMessagesUntil (
        [&] { return window.isOpenGLActive() || ! window.isOpenGLRequested(); }, 6000);
    ASSERT_TRUE (settled);

    // Reloads the maker settings from disk to see what the editor stored after settling.
    settings.loadMakerSettings (true);
    if (displayHasGlx())
    {
        EXPECT_TRUE (window.isOpenGLActive());
        EXPECT_TRUE (settings.getMakerBool ("ZQ-AccelerateGUI", false));
        return;
    }

    // Without GLX the request is dropped and stored as false; reading with a default of true
    // proves the value was written, not just absent.
    EXPECT_FALSE (window.isOpenGLRequested());
    EXPECT_FALSE (settings.getMakerBool ("ZQ-AccelerateGUI", true));
    EXPECT_FALSE (processor.accelerateGui);
    // A spread above 0.3 shows the editor still painted its interface in software instead of
    // leaving a blank surface.
    EXPECT_GT (brightnessSpread (editor.createComponentSnapshot (editor.getLocalBounds())), 0.3f);
    editor.removeFromDesktop();
}

TEST_F (OpenGL, StaysOffUnlessAskedFor)
{
    KrevoAudioProcessor processor;
    KrevoProcessorEditor editor (processor);
    EXPECT_FALSE (editor.getPluginWindow()->isOpenGLRequested());
}
} // namespace
