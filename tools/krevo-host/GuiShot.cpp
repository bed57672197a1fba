#include "tools/krevo-host/GuiShot.h"

#include "tools/krevo-host/ClipboardProbe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

#include <unistd.h>

namespace krevo::host
{
namespace
{
// A host keeps X errors from ending the process: plug-in windows set properties that a bare X server without a
// window manager refuses, and a stale window id must not kill the host.
int ignoreXError (Display*, XErrorEvent*) { return 0; }

unsigned channel (unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;

    int shift = 0;
    while (((mask >> shift) & 1u) == 0)
        ++shift;

    const auto bits = mask >> shift;
    return static_cast<unsigned> (((pixel >> shift) & bits) * 255u / bits);
}

std::string writePng (const std::string& path, XImage& image)
{
    std::unique_ptr<FILE, int (*) (FILE*)> file (std::fopen (path.c_str(), "wb"), std::fclose);
    if (file == nullptr)
        return "cannot write " + path;

    auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto* info = png != nullptr ? png_create_info_struct (png) : nullptr;
    if (info == nullptr)
    {
        png_destroy_write_struct (&png, nullptr);
        return "cannot start a PNG";
    }

    std::vector<png_byte> row (static_cast<size_t> (image.width) * 3);

    if (setjmp (png_jmpbuf (png)))
    {
        png_destroy_write_struct (&png, &info);
        return "cannot write " + path;
    }

    png_init_io (png, file.get());
    png_set_IHDR (png, info, static_cast<png_uint_32> (image.width), static_cast<png_uint_32> (image.height), 8,
                  PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info (png, info);

    for (int y = 0; y < image.height; ++y)
    {
        for (int x = 0; x < image.width; ++x)
        {
            const auto pixel = XGetPixel (&image, x, y);
            auto* out = row.data() + x * 3;
            out[0] = static_cast<png_byte> (channel (pixel, image.red_mask));
            out[1] = static_cast<png_byte> (channel (pixel, image.green_mask));
            out[2] = static_cast<png_byte> (channel (pixel, image.blue_mask));
        }
        png_write_row (png, row.data());
    }

    png_write_end (png, nullptr);
    png_destroy_write_struct (&png, &info);
    return std::fflush (file.get()) == 0 ? std::string() : "cannot write " + path;
}

bool hasViewableChild (Display* display, Window window)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return false;

    bool viewable = false;
    for (unsigned i = 0; i < count && ! viewable; ++i)
    {
        XWindowAttributes attributes {};
        viewable = XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable;
    }

    if (children != nullptr)
        XFree (children);

    return viewable;
}

/** The size of the editor's own window inside ours (its first child), if it has one. */
std::optional<std::pair<int, int>> childWindowSize (Display* display, Window window)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return std::nullopt;

    std::optional<std::pair<int, int>> size;
    XWindowAttributes attributes {};
    if (count > 0 && XGetWindowAttributes (display, children[0], &attributes) != 0)
        size = std::make_pair (attributes.width, attributes.height);

    if (children != nullptr)
        XFree (children);

    return size;
}

/** Magenta, which no editor paints at its edges: wherever the editor leaves our window uncovered, it shows. */
unsigned long backgroundPixel (Display* display)
{
    const auto screen = DefaultScreen (display);
    XColor colour {};
    colour.red = colour.blue = 0xffff;
    colour.flags = DoRed | DoGreen | DoBlue;
    return XAllocColor (display, DefaultColormap (display, screen), &colour) != 0 ? colour.pixel
                                                                                  : BlackPixel (display, screen);
}

/** Waits for the server to map window, up to deadlineMs: a window manager that holds it back must not hang us. */
bool waitForMap (Display* display, Window window, int deadlineMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (deadlineMs);
    for (;;)
    {
        XEvent event {};
        if (XCheckTypedWindowEvent (display, window, MapNotify, &event))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;

        usleep (10 * 1000);
    }
}

/** Which parts of the screen were drawn while the editor runs, through the Damage extension on the root window, so
    the editor's own window and any child window of it count. Also which parts the editor's other windows (menus,
    dialogs) uncovered as they closed and nothing has drawn since: the server paints none of it itself, as the
    framework's windows have no background, so until the editor repaints there the closed window's image stays. */
struct ScreenWatch
{
    ScreenWatch (Display* d, Window ours)
        : display (d), ownWindow (ours), painted (XCreateRegion()), uncovered (XCreateRegion())
    {
        const auto root = DefaultRootWindow (display);
        int errorBase = 0;
        if (XDamageQueryExtension (display, &damageEventBase, &errorBase))
            damage = XDamageCreate (display, root, XDamageReportRawRectangles);

        // Windows opening and closing on the screen come in the same stream as the damage, in the server's order.
        XWindowAttributes rootAttributes {};
        XGetWindowAttributes (display, root, &rootAttributes);
        XSelectInput (display, root, rootAttributes.your_event_mask | SubstructureNotifyMask);

        // a new damage object reports its whole drawable at once: that is not the editor's drawing
        XSync (display, False);
        update();
        forgetPainting();
    }

    ~ScreenWatch()
    {
        if (damage != 0)
            XDamageDestroy (display, damage);
        XDestroyRegion (painted);
        XDestroyRegion (uncovered);
    }

    ScreenWatch (const ScreenWatch&) = delete;
    ScreenWatch& operator= (const ScreenWatch&) = delete;

    /** Takes every event the server has sent so far. */
    void update()
    {
        const auto root = DefaultRootWindow (display);

        while (XPending (display) > 0)
        {
            XEvent event {};
            XNextEvent (display, &event);

            if (damage != 0 && event.type == damageEventBase + XDamageNotify)
            {
                auto area = reinterpret_cast<XDamageNotifyEvent&> (event).area;
                XUnionRectWithRegion (&area, painted, painted);

                const auto drawn = XCreateRegion();
                XUnionRectWithRegion (&area, drawn, drawn);
                XSubtractRegion (uncovered, drawn, uncovered);
                XDestroyRegion (drawn);
            }
            else if (event.type == CreateNotify && event.xcreatewindow.parent == root)
            {
                const auto& created = event.xcreatewindow;
                placed[created.window] = rectangle (created.x, created.y, created.width, created.height);
            }
            else if (event.type == ConfigureNotify && event.xconfigure.event == root)
            {
                const auto& moved = event.xconfigure;
                placed[moved.window] = rectangle (moved.x, moved.y, moved.width, moved.height);
            }
            else if (event.type == MapNotify && event.xmap.event == root && event.xmap.window != ownWindow)
            {
                if (const auto where = placed.find (event.xmap.window); where != placed.end())
                    shown[event.xmap.window] = where->second;
            }
            else if ((event.type == UnmapNotify && event.xunmap.event == root)
                     || (event.type == DestroyNotify && event.xdestroywindow.event == root))
            {
                const auto window = event.type == UnmapNotify ? event.xunmap.window : event.xdestroywindow.window;
                if (const auto where = shown.find (window); where != shown.end())
                {
                    auto area = where->second;
                    XUnionRectWithRegion (&area, uncovered, uncovered);
                    shown.erase (where);
                }

                if (event.type == DestroyNotify)
                    placed.erase (window);
            }
        }
    }

    static XRectangle rectangle (int x, int y, int width, int height)
    {
        return { static_cast<short> (x), static_cast<short> (y), static_cast<unsigned short> (width),
                 static_cast<unsigned short> (height) };
    }

    /** True when every pixel of the area (in root coordinates) was drawn since the last forget. */
    [[nodiscard]] bool wasPainted (int x, int y, int width, int height) const
    {
        return XRectInRegion (painted, x, y, static_cast<unsigned> (width), static_cast<unsigned> (height))
               == RectangleIn;
    }

    /** True when nothing of the area (in root coordinates) still shows a window that has closed. */
    [[nodiscard]] bool wasRepaintedWhereWindowsClosed (int x, int y, int width, int height) const
    {
        return XRectInRegion (uncovered, x, y, static_cast<unsigned> (width), static_cast<unsigned> (height))
               == RectangleOut;
    }

    void forgetPainting()
    {
        XDestroyRegion (painted);
        painted = XCreateRegion();
    }

    Display* display;
    Window ownWindow;
    Region painted, uncovered;
    std::map<Window, XRectangle> placed, shown; // the other top-level windows, and those of them mapped
    Damage damage = 0;
    int damageEventBase = 0;
};

/** The colours of a small square of the screen around a point, to see whether it changes. */
std::vector<unsigned long> pixelsAround (Display* display, int rootX, int rootY)
{
    constexpr int radius = 2;
    std::vector<unsigned long> pixels;
    const auto destroyImage = [] (XImage* i) { XDestroyImage (i); };
    std::unique_ptr<XImage, decltype (destroyImage)> image (XGetImage (display, DefaultRootWindow (display),
                                                                       rootX - radius, rootY - radius, 2 * radius + 1,
                                                                       2 * radius + 1, AllPlanes, ZPixmap),
                                                            destroyImage);
    if (image != nullptr)
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                pixels.push_back (XGetPixel (image.get(), x, y));
    return pixels;
}

uint32_t rgbAt (Display* display, int rootX, int rootY)
{
    const auto destroyImage = [] (XImage* i) { XDestroyImage (i); };
    std::unique_ptr<XImage, decltype (destroyImage)> image (
        XGetImage (display, DefaultRootWindow (display), rootX, rootY, 1, 1, AllPlanes, ZPixmap), destroyImage);
    if (image == nullptr)
        return 0;

    const auto pixel = XGetPixel (image.get(), 0, 0);
    return (channel (pixel, image->red_mask) << 16) | (channel (pixel, image->green_mask) << 8)
           | channel (pixel, image->blue_mask);
}

const char* describe (GuiAwait await)
{
    switch (await)
    {
        case GuiAwait::nothing: return "nothing";
        case GuiAwait::menu: return "a menu or dialog drawn where the next click goes";
        case GuiAwait::edit: return "an edit reported to the host";
        case GuiAwait::clipboard: return "a new clipboard owner";
    }
    return "?";
}

/** What the clipboard's owner answered, and when: a test reads it while we go on. */
void printTargets (const ClipboardProbe::Answer& answer)
{
    if (! answer.answered)
    {
        std::printf ("Clipboard targets: no answer within %d ms\n", ClipboardProbe::answerTimeoutMs);
    }
    else
    {
        std::printf ("Clipboard targets answered in %.1f ms:", answer.milliseconds);
        for (const auto& target : answer.targets)
            std::printf (" %s", target.c_str());
        std::printf ("\n");
    }
    std::fflush (stdout);
}

/** The editor's session in our window; tears down in the order a host must, whatever happened before. */
struct Session
{
    PluginInstance& instance;
    const clap_plugin_gui_t& gui;
    const clap_plugin_t* plugin;
    Display* display = nullptr;
    Window window = 0;
    bool created = false, shown = false;

    ~Session()
    {
        instance.setResizeHandler (nullptr);

        if (shown)
            gui.hide (plugin);
        if (created)
            gui.destroy (plugin);

        instance.pumpMainThread (0);

        if (window != 0)
            XDestroyWindow (display, window);
        if (display != nullptr)
            XCloseDisplay (display);
    }
};
} // namespace

std::string takeGuiShot (PluginInstance& instance, const GuiShotSettings& settings)
{
    const auto* gui = static_cast<const clap_plugin_gui_t*> (instance.extension (CLAP_EXT_GUI));
    if (gui == nullptr)
        return "the plug-in offers no editor (clap.gui)";

    const auto* displayName = std::getenv ("DISPLAY");
    if (displayName == nullptr || *displayName == 0)
        return "no display to open the editor on: set DISPLAY, or run under xvfb-run";

    Session session { instance, *gui, instance.handle() };
    session.display = XOpenDisplay (nullptr);
    if (session.display == nullptr)
        return std::string ("cannot open the display ") + displayName;

    XSetErrorHandler (ignoreXError);
    auto* display = session.display;

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    const auto canClick = XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor) != 0;
    if (! settings.clicks.empty() && ! canClick)
        return "the display has no XTest extension, so nothing can be clicked";

    if (! gui->is_api_supported (session.plugin, CLAP_WINDOW_API_X11, false)
        || ! gui->create (session.plugin, CLAP_WINDOW_API_X11, false))
        return "the plug-in cannot make an embedded X11 editor";
    session.created = true;

    uint32_t width = 0, height = 0;
    if (! gui->get_size (session.plugin, &width, &height) || width == 0 || height == 0)
        return "the editor reports no size";
    std::printf ("Editor size: %ux%u\n", width, height);

    if (settings.size)
    {
        auto w = settings.size->first, h = settings.size->second;
        if (gui->can_resize (session.plugin) && gui->adjust_size (session.plugin, &w, &h))
        {
            std::printf ("adjust_size %ux%u -> %ux%u\n", settings.size->first, settings.size->second, w, h);
            const auto taken = gui->set_size (session.plugin, w, h);
            std::printf ("set_size %ux%u: %s\n", w, h, taken ? "true" : "false");
        }
        else
        {
            std::printf ("The editor cannot be resized to %ux%u\n", settings.size->first, settings.size->second);
        }

        if (! gui->get_size (session.plugin, &width, &height) || width == 0 || height == 0)
            return "the editor reports no size";
        std::printf ("get_size %ux%u\n", width, height);
    }

    session.window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, width, height, 0, 0,
                                          backgroundPixel (display));
    XStoreName (display, session.window, "krevo-host");
    XSelectInput (display, session.window, StructureNotifyMask);
    XMapWindow (display, session.window);

    if (! waitForMap (display, session.window, settings.deadlineMs))
        return "our window was never mapped";

    // from here on, whatever is drawn is the editor's: our own window's background was painted as it was mapped
    ScreenWatch watch (display, session.window);
    if (watch.damage == 0)
        return "the display has no Damage extension, so the editor's painting cannot be seen";

    auto resizeRequests = 0;
    instance.setResizeHandler (
        [&session, &resizeRequests] (uint32_t w, uint32_t h)
        {
            ++resizeRequests;
            std::printf ("request_resize %ux%u\n", w, h);
            XResizeWindow (session.display, session.window, w, h);
            XSync (session.display, False);
            return true;
        });

    clap_window_t parent {};
    parent.api = CLAP_WINDOW_API_X11;
    parent.x11 = session.window;
    if (! gui->set_parent (session.plugin, &parent))
        return "the editor refused our window";

    if (! gui->show (session.plugin))
        return "the editor cannot be shown";
    session.shown = true;

    // Serves the editor until condition() holds; false when the deadline passed first. Only the deadline is a time:
    // a busy machine makes the wait longer, never the outcome different.
    const auto waitFor = [&] (auto&& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (settings.deadlineMs);
        for (;;)
        {
            watch.update();
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;

            instance.pumpMainThread (5);
        }
    };

    const auto rootPoint = [&] (int x, int y)
    {
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates (display, session.window, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);
        return std::make_pair (rootX, rootY);
    };

    // The editor maps its window when its own event loop gets to it, and draws it when it gets the exposure: clicks
    // before that would go nowhere, and a picture would catch it half drawn.
    if (! waitFor ([&] { return hasViewableChild (display, session.window); }))
        return "the editor never mapped its window";

    const auto firstPaint = waitFor (
        [&]
        {
            // as far as it is on the screen: the server draws nothing beyond it
            const auto editorWindow = childWindowSize (display, session.window);
            const auto [rootX, rootY] = rootPoint (0, 0);
            const auto right = std::min (rootX + (editorWindow ? editorWindow->first : 0),
                                         DisplayWidth (display, DefaultScreen (display)));
            const auto bottom = std::min (rootY + (editorWindow ? editorWindow->second : 0),
                                          DisplayHeight (display, DefaultScreen (display)));
            return editorWindow && right > rootX && bottom > rootY
                   && watch.wasPainted (rootX, rootY, right - rootX, bottom - rootY);
        });
    if (! firstPaint)
        return "the editor never drew the whole of its window";

    instance.pumpMainThread (settings.waitMs);

    // A menu takes no click in its first quarter second: a click into one comes no sooner than this after it was
    // seen to open. Only a lower bound: a later click is as good.
    constexpr auto menuSettleTime = std::chrono::milliseconds (400);
    auto menuOpenedAt = std::chrono::steady_clock::time_point::min(); // no menu open

    // A menu or dialog of the editor that has closed leaves its image on the screen until the editor draws there
    // again: before the next step looks at the screen, that has happened, with no input given meanwhile.
    const auto repaintedWhereWindowsClosed = [&]
    {
        XSync (display, False); // the editor's windows closed so far are in our events
        return waitFor (
            [&]
            {
                XWindowAttributes attributes {};
                XGetWindowAttributes (display, session.window, &attributes);
                const auto [left, top] = rootPoint (0, 0);
                return watch.wasRepaintedWhereWindowsClosed (left, top, attributes.width, attributes.height);
            });
    };
    const auto notRepainted = "the editor never drew again where a window of it closed";

    // An awaited event that never came is the answer, but the picture is still saved: it shows what the editor did.
    std::string missed;

    std::unique_ptr<ClipboardProbe> clipboard;
    if (std::any_of (settings.clicks.begin(), settings.clicks.end(),
                     [] (const auto& c) { return c.await == GuiAwait::clipboard; }))
    {
        clipboard = std::make_unique<ClipboardProbe>();
        if (! clipboard->error().empty())
            return clipboard->error();
    }

    for (size_t i = 0; i < settings.clicks.size() && missed.empty(); ++i)
    {
        const auto& [x, y, button, await] = settings.clicks[i];
        const auto* next = i + 1 < settings.clicks.size() ? &settings.clicks[i + 1] : nullptr;
        if (await == GuiAwait::menu && next == nullptr)
            return "a click that opens a menu needs a click after it, into the menu";

        waitFor ([&] { return std::chrono::steady_clock::now() >= menuOpenedAt + menuSettleTime; });

        if (! repaintedWhereWindowsClosed())
        {
            missed = notRepainted;
            break;
        }
        const auto [rootX, rootY] = rootPoint (x, y);
        const auto nextPoint = next != nullptr ? rootPoint (next->x, next->y) : std::make_pair (0, 0);
        const auto before =
            next != nullptr ? pixelsAround (display, nextPoint.first, nextPoint.second) : std::vector<unsigned long>();
        const auto editsBefore = instance.markDirtyCount() + instance.flushRequestCount() + resizeRequests;
        const auto ownersBefore = clipboard != nullptr ? clipboard->ownerChanges() : 0;

        const auto arrived = [&]
        {
            switch (await)
            {
                case GuiAwait::nothing: return true;
                case GuiAwait::menu: return pixelsAround (display, nextPoint.first, nextPoint.second) != before;
                case GuiAwait::edit:
                    return instance.markDirtyCount() + instance.flushRequestCount() + resizeRequests > editsBefore;
                case GuiAwait::clipboard: return clipboard->ownerChanges() > ownersBefore;
            }
            return true;
        };

        // Into a menu (or dialog) the pointer goes first, and the item lights up under it before the press: the menu
        // is then live, and how it looks lit tells when it has gone from the screen after the click.
        const auto intoMenu = menuOpenedAt != std::chrono::steady_clock::time_point::min();
        std::vector<unsigned long> lit;
        if (intoMenu)
        {
            const auto unlit = pixelsAround (display, rootX, rootY);
            XTestFakeMotionEvent (display, -1, rootX, rootY, CurrentTime);
            XFlush (display);
            if (! waitFor ([&] { return pixelsAround (display, rootX, rootY) != unlit; }))
            {
                missed =
                    "the item at " + std::to_string (x) + "," + std::to_string (y) + " never lit up under the pointer";
                break;
            }
            lit = pixelsAround (display, rootX, rootY);
        }

        XTestFakeMotionEvent (display, -1, rootX, rootY, CurrentTime);
        XTestFakeButtonEvent (display, button, True, CurrentTime);
        XFlush (display);

        const auto holds = button != 1;
        const auto came = ! holds || waitFor (arrived);

        XTestFakeButtonEvent (display, button, False, CurrentTime);
        XFlush (display);
        if (button == 1)
            std::printf ("Clicked at %d,%d\n", x, y);
        else
            std::printf ("Clicked button %u at %d,%d\n", button, x, y);

        if (! came || ! waitFor (arrived))
        {
            missed =
                "the click at " + std::to_string (x) + "," + std::to_string (y) + " never brought " + describe (await);
            break;
        }

        if (await == GuiAwait::clipboard)
            printTargets (clipboard->askTargets());

        // A menu the click closed is drawn over by the editor with no further input, before the next step looks.
        if (intoMenu && await != GuiAwait::menu
            && ! waitFor ([&] { return pixelsAround (display, rootX, rootY) != lit; }))
        {
            missed = "the menu or dialog stayed on the screen after the click at " + std::to_string (x) + ","
                     + std::to_string (y);
            break;
        }

        if (await == GuiAwait::menu)
            menuOpenedAt = std::chrono::steady_clock::now();
        else
            menuOpenedAt = std::chrono::steady_clock::time_point::min();

        instance.pumpMainThread (settings.clickWaitMs);
    }

    if (missed.empty() && ! repaintedWhereWindowsClosed())
        missed = notRepainted;

    if (const auto& change = settings.awaitChange; change && missed.empty())
    {
        const auto [rootX, rootY] = rootPoint (change->x, change->y);
        if (! waitFor ([&] { return rgbAt (display, rootX, rootY) != change->rgb; }))
            missed = "the editor's pixel at " + std::to_string (change->x) + "," + std::to_string (change->y)
                     + " never changed";
    }

    if (const auto editorWindow = childWindowSize (display, session.window))
        std::printf ("Editor window: %dx%d\n", editorWindow->first, editorWindow->second);

    XWindowAttributes attributes {};
    XGetWindowAttributes (display, session.window, &attributes);
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates (display, session.window, DefaultRootWindow (display), 0, 0, &rootX, &rootY, &child);

    // The screen under the window: what a user sees, the editor's own child windows included. A window larger than
    // the screen (a double-size editor on a small display) is saved as far as it is on screen.
    const auto screenWidth = DisplayWidth (display, DefaultScreen (display));
    const auto screenHeight = DisplayHeight (display, DefaultScreen (display));
    const auto left = std::max (rootX, 0), top = std::max (rootY, 0);
    const auto right = std::min (rootX + attributes.width, screenWidth);
    const auto bottom = std::min (rootY + attributes.height, screenHeight);
    if (right <= left || bottom <= top)
        return "the editor's window is not on the screen";

    const auto destroyImage = [] (XImage* i) { XDestroyImage (i); };
    std::unique_ptr<XImage, decltype (destroyImage)> image (XGetImage (display, DefaultRootWindow (display), left, top,
                                                                       static_cast<unsigned> (right - left),
                                                                       static_cast<unsigned> (bottom - top),
                                                                       AllPlanes, ZPixmap),
                                                            destroyImage);
    if (image == nullptr)
        return "cannot read the window's pixels";

    if (auto problem = writePng (settings.pngPath, *image); ! problem.empty())
        return problem;

    if (right - left < attributes.width || bottom - top < attributes.height)
        std::printf ("Saved the part of the editor (%dx%d) on the %dx%d screen: %dx%d, to %s\n", attributes.width,
                     attributes.height, screenWidth, screenHeight, right - left, bottom - top, settings.pngPath.c_str());
    else
        std::printf ("Saved the editor (%dx%d) to %s\n", attributes.width, attributes.height, settings.pngPath.c_str());

    return missed;
}
} // namespace krevo::host
