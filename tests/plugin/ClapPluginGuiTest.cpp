// clap.gui in this process, on the test synth's editor, embedded into X windows the test makes itself.
#include "plugin/ClapDescriptor.h"
#include "plugin/ClapPlugin.h"
#include "tests/plugin/TestSynthProcessor.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{
/** A host with the gui extension: it records resize requests and answers them as the test says. */
struct GuiHost
{
    clap_host_t host {};
    clap_host_log_t log {};
    clap_host_gui_t gui {};
    bool acceptResize = true;
    std::vector<std::pair<uint32_t, uint32_t>> resizeRequests;
    std::vector<std::string> messages;

    GuiHost()
    {
        host.clap_version = { 1, 1, 8 };
        // host_data points back at this object, so each static callback below can recover it from
        // the clap_host_t it receives.
        host.host_data = this;
        host.name = host.vendor = host.url = host.version = "";
        // Only the log and gui extensions are offered; any other id gets null.
        host.get_extension = [] (const clap_host_t* h, const char* id) -> const void*
        {
            auto& self = *static_cast<GuiHost*> (h->host_data);
            if (std::string (id) == CLAP_EXT_LOG) return &self.log;
            if (std::string (id) == CLAP_EXT_GUI) return &self.gui;
            return nullptr;
        };
        host.request_restart = host.request_process = host.request_callback = [] (const clap_host_t*) {};
        log.log = [] (const clap_host_t* h, clap_log_severity, const char* message)
        { static_cast<GuiHost*> (h->host_data)->messages.emplace_back (message); };
        gui.resize_hints_changed = [] (const clap_host_t*) {};
        // Every request is recorded, then answered with acceptResize so a test can make the host
        // refuse.
        gui.request_resize = [] (const clap_host_t* h, uint32_t width, uint32_t height)
        {
            auto& self = *static_cast<GuiHost*> (h->host_data);
            self.resizeRequests.emplace_back (width, height);
            return self.acceptResize;
        };
        gui.request_show = gui.request_hide = [] (const clap_host_t*) { return true; };
        gui.closed = [] (const clap_host_t*, bool) {};
    }
};

/** A virtual display under heavy load can refuse a connection for a moment (seen once on two busy cores), so ask
    again for a while before calling it absent. */
Display* openDisplayPatiently()
{
    // Up to 100 tries 100 ms apart, about ten seconds; with DISPLAY unset there is nothing to wait
    // for, so it gives up after the first try.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        if (auto* display = XOpenDisplay (nullptr))
            return display;
        if (std::getenv ("DISPLAY") == nullptr)
            break;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    return nullptr;
}

/** A top-level X window standing in for the host's editor frame (the test main keeps X errors from ending the
    process, as a host does). */
struct HostWindow
{
    // The display is opened as the member is initialised, before the constructor body runs, and
    // may be null.
    Display* display = openDisplayPatiently();
    Window window = 0;

    HostWindow()
    {
        if (display == nullptr)
            return;

        // 912 x 672, the editor's largest size, so any size the editor takes fits inside.
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 912, 672, 0, 0, 0);
        XMapWindow (display, window);
        // XSync makes the server create and map the window before the plugin embeds into it.
        XSync (display, False);
    }

    ~HostWindow()
    {
        if (display == nullptr)
            return;

        if (window != 0)
            XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    /** An id that named a window a moment ago. */
    unsigned long deadWindow() const
    {
        // The window is created and destroyed at once, and XSync makes the server process both, so
        // the returned id names no window.
        const auto dead = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 10, 10, 0, 0, 0);
        XDestroyWindow (display, dead);
        XSync (display, False);
        return dead;
    }

    [[nodiscard]] clap_window_t handle() const noexcept
    {
        clap_window_t w {};
        w.api = CLAP_WINDOW_API_X11;
        w.x11 = window;
        return w;
    }
};

class ClapPluginGui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp means the test body does not run.
        ASSERT_NE (parent.display, nullptr) << "needs a display";
        plugin = new krevo::clap::ClapPlugin (fakeHost.host, krevo::clap::pluginDescriptor());
        ASSERT_TRUE (plugin->init());
        gui = static_cast<const clap_plugin_gui_t*> (plugin->handle()->get_extension (plugin->handle(), CLAP_EXT_GUI));
        ASSERT_NE (gui, nullptr);
    }

    void TearDown() override
    {
        // plugin is null when a test has already destroyed it.
        if (plugin != nullptr)
            plugin->handle()->destroy (plugin->handle());
    }

    [[nodiscard]] std::pair<uint32_t, uint32_t> size() const
    {
        uint32_t w = 0, h = 0;
        EXPECT_TRUE (gui->get_size (p(), &w, &h));
        return { w, h };
    }

    [[nodiscard]] const clap_plugin_t* p() const noexcept { return plugin->handle(); }

    [[nodiscard]] juce::AudioProcessorEditor* editor() const { return plugin->getProcessor()->getActiveEditor(); }

    [[nodiscard]] krevo::test::TestSynthProcessor& synth() const
    {
        return *dynamic_cast<krevo::test::TestSynthProcessor*> (plugin->getProcessor());
    }

    // parent is declared first, so it is built before the plugin exists and destroyed last;
    // TearDown destroys the plugin before any member goes.
    HostWindow parent;
    GuiHost fakeHost;
    krevo::clap::ClapPlugin* plugin = nullptr;
    const clap_plugin_gui_t* gui = nullptr;
};

using Size = std::pair<uint32_t, uint32_t>;

TEST_F (ClapPluginGui, OpensEmbeddedShowsHidesAndCloses)
{
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui->get_preferred_api (p(), &api, &floating));
    EXPECT_STREQ (api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE (floating);
    EXPECT_TRUE (gui->is_api_supported (p(), CLAP_WINDOW_API_X11, false));

    ASSERT_TRUE (gui->create (p(), CLAP_WINDOW_API_X11, false));
    // The editor opens at 456 x 336, which is 24 * 19 by 24 * 14.
    EXPECT_EQ (size(), Size (456, 336));
    // A scale of 2 is refused.
    EXPECT_FALSE (gui->set_scale (p(), 2.0));

    const auto window = parent.handle();
    ASSERT_TRUE (gui->set_parent (p(), &window));
    EXPECT_TRUE (gui->show (p()));
    ASSERT_NE (editor(), nullptr);
    EXPECT_TRUE (editor()->isShowing());
    EXPECT_TRUE (gui->hide (p()));
    EXPECT_FALSE (editor()->isVisible());

    gui->destroy (p());
    EXPECT_EQ (editor(), nullptr);
    EXPECT_EQ (synth().editorsDeletedWhileActive, 0) << "the processor still named the editor as it was deleted";
    uint32_t w = 0, h = 0;
    // Once destroyed, the gui has no size to report.
    EXPECT_FALSE (gui->get_size (p(), &w, &h));

    // a second opening works like the first
    ASSERT_TRUE (gui->create (p(), CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE (gui->set_parent (p(), &window));
    EXPECT_TRUE (gui->show (p()));
}

TEST_F (ClapPluginGui, TakesExactlyTheSizesItAnswersAndRefusesOthersUnchanged)
{
    ASSERT_TRUE (gui->create (p(), CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE (gui->can_resize (p()));
    const auto window = parent.handle();
    ASSERT_TRUE (gui->set_parent (p(), &window));
    ASSERT_TRUE (gui->show (p()));

    clap_gui_resize_hints_t hints {};
    ASSERT_TRUE (gui->get_resize_hints (p(), &hints));
    EXPECT_TRUE (hints.can_resize_horizontally && hints.can_resize_vertically && hints.preserve_aspect_ratio);
    // 19:14 is the ratio of every editor size: 912 x 672 is 48 * 19 by 48 * 14.
    EXPECT_EQ (Size (hints.aspect_ratio_width, hints.aspect_ratio_height), Size (19, 14));

    // The editor's rule: 228 x 168 .. 912 x 672, the height the width's of 19:14 to the nearest pixel.
    const struct { Size asked, adjusted; } cases[] = {
        { { 684, 504 }, { 684, 504 } },      // already a size of the editor
        { { 600, 442 }, { 600, 442 } },
        { { 455, 335 }, { 455, 335 } },
        { { 800, 800 }, { 800, 589 } },      // the largest of the editor's inside the request
        { { 700, 700 }, { 700, 516 } },
        { { 2000, 600 }, { 814, 600 } },
        { { 100, 100 }, { 228, 168 } },      // the smallest size
        { { 0, 0 }, { 228, 168 } },
        { { 913, 673 }, { 912, 672 } },      // the largest size
        { { 5000, 5000 }, { 912, 672 } },
        { { UINT32_MAX, UINT32_MAX }, { 912, 672 } },
    };

    // The height rounds width * 14 / 19, for example 800 gives 589.47, so 589. When the height
    // limits, the width rounds height * 19 / 14: 600 gives 814.29, so 814. Results are clamped to
    // 228 x 168 .. 912 x 672.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.asked.first) + "x" + std::to_string (c.asked.second));
        auto w = c.asked.first, h = c.asked.second;
        ASSERT_TRUE (gui->adjust_size (p(), &w, &h));
        EXPECT_EQ (Size (w, h), c.adjusted);
        // Adjusting an adjusted size must return it unchanged.
        ASSERT_TRUE (gui->adjust_size (p(), &w, &h));
        EXPECT_EQ (Size (w, h), c.adjusted) << "adjusting the answer changed it";

        // a size the editor does not take exactly is refused, and the editor stays as it was
        const auto before = size();
        const auto exact = c.asked == c.adjusted;
        // set_size succeeds only for a size the editor takes exactly, that is, when adjust_size
        // would not change it.
        EXPECT_EQ (gui->set_size (p(), c.asked.first, c.asked.second), exact);
        if (! exact)
        {
            EXPECT_EQ (size(), before);
        }

        // the answer is taken exactly: by the editor and by its window in ours (one pixel a pixel here)
        EXPECT_TRUE (gui->set_size (p(), c.adjusted.first, c.adjusted.second));
        EXPECT_EQ (size(), c.adjusted);
        const juce::Rectangle<int> taken (static_cast<int> (c.adjusted.first), static_cast<int> (c.adjusted.second));
        EXPECT_EQ (editor()->getBounds().withZeroOrigin(), taken);
        ASSERT_NE (editor()->getPeer(), nullptr);
        // The peer's bounds must match the editor's too, one pixel for each pixel at scale 1.
        EXPECT_EQ (editor()->getPeer()->getBounds().withZeroOrigin(), taken);
    }

    // Sizes set by the host must not be requested back through request_resize.
    EXPECT_TRUE (fakeHost.resizeRequests.empty()) << "the host's own sizes are not asked back";
}

TEST_F (ClapPluginGui, AsksTheHostBeforeItResizesItselfAndGoesBackWhenRefused)
{
    ASSERT_TRUE (gui->create (p(), CLAP_WINDOW_API_X11, false));

    // The editor is created but not yet embedded; its own resize goes through request_resize, and
    // once accepted get_size reports the new size.
    editor()->setSize (684, 504);
    ASSERT_EQ (fakeHost.resizeRequests.size(), 1u);
    EXPECT_EQ (fakeHost.resizeRequests.back(), Size (684, 504));
    EXPECT_EQ (size(), Size (684, 504));

    fakeHost.acceptResize = false;
    // When the host refuses, the editor goes back to 684 x 504.
    editor()->setSize (912, 672);
    EXPECT_EQ (fakeHost.resizeRequests.back(), Size (912, 672));
    EXPECT_EQ (size(), Size (684, 504));
}

TEST_F (ClapPluginGui, RefusesCallsOutOfOrderOrFromOtherThreads)
{
    const auto window = parent.handle();
    uint32_t w = 0, h = 0;

    // before create
    EXPECT_FALSE (gui->get_size (p(), &w, &h));
    EXPECT_FALSE (gui->set_parent (p(), &window));
    EXPECT_FALSE (gui->show (p()));
    EXPECT_FALSE (gui->set_size (p(), 456, 336));
    // destroy before create must do nothing harmful.
    gui->destroy (p());

    // what is not offered
    EXPECT_FALSE (gui->create (p(), CLAP_WINDOW_API_WAYLAND, false));
    // Floating windows are not offered, so set_transient, which applies to floating windows, is
    // refused as well.
    EXPECT_FALSE (gui->create (p(), CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE (gui->create (p(), nullptr, false));
    EXPECT_FALSE (gui->set_transient (p(), &window));

    // another thread
    bool createdElsewhere = true;
    // create must run on the thread the plugin was set up on; a call from another thread is
    // refused.
    std::thread ([&] { createdElsewhere = gui->create (p(), CLAP_WINDOW_API_X11, false); }).join();
    EXPECT_FALSE (createdElsewhere);

    ASSERT_TRUE (gui->create (p(), CLAP_WINDOW_API_X11, false));
    // A second create while one gui exists is refused.
    EXPECT_FALSE (gui->create (p(), CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui->show (p())) << "nothing to show in before set_parent";

    clap_window_t dead = window;
    dead.x11 = parent.deadWindow();
    // A stale id, id 0, the wrong API and a null window are each refused.
    EXPECT_FALSE (gui->set_parent (p(), &dead));
    clap_window_t none = window;
    none.x11 = 0;
    EXPECT_FALSE (gui->set_parent (p(), &none));
    clap_window_t wrongApi = window;
    wrongApi.api = CLAP_WINDOW_API_WAYLAND;
    EXPECT_FALSE (gui->set_parent (p(), &wrongApi));
    EXPECT_FALSE (gui->set_parent (p(), nullptr));
    EXPECT_FALSE (gui->set_scale (p(), std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE (gui->get_size (p(), nullptr, &h));

    // The refusals are reported through the host's log extension.
    EXPECT_FALSE (fakeHost.messages.empty());

    gui->destroy (p());
    // A second destroy after the first must do nothing harmful.
    gui->destroy (p());
}

TEST_F (ClapPluginGui, PluginDestroyedWithItsEditorOpenDeletesTheEditorFirst)
{
    ASSERT_TRUE (gui->create (p(), CLAP_WINDOW_API_X11, false));
    const auto window = parent.handle();
    ASSERT_TRUE (gui->set_parent (p(), &window));
    ASSERT_TRUE (gui->show (p()));
    ASSERT_NE (editor(), nullptr);
    using krevo::test::TestSynthProcessor;
    // The static clock value is read before destruction, so both deletions must be stamped later,
    // and the editor before the processor.
    const auto clockBefore = TestSynthProcessor::teardownClock.load();

    plugin->handle()->destroy (plugin->handle());
    // plugin is cleared so TearDown does not destroy it a second time.
    plugin = nullptr;

    EXPECT_GT (TestSynthProcessor::lastEditorDeletion, clockBefore) << "the editor was not deleted";
    EXPECT_GT (TestSynthProcessor::lastProcessorDeletion, clockBefore) << "the processor was not deleted";
    EXPECT_LT (TestSynthProcessor::lastEditorDeletion, TestSynthProcessor::lastProcessorDeletion)
        << "the processor went before its editor";
}
} // namespace
