// The window system's own declarations come first: the framework only exposes them to the file that asks before
// its module header is first included.
#if defined (__linux__) || defined (__FreeBSD__)
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif
#include <juce_gui_basics/juce_gui_basics.h>

#include "plugin/ClapPluginGui.h"

#include <cmath>
#include <cstring>

namespace krevo::clap
{
namespace
{
#if JUCE_MAC
const char* const windowApi = CLAP_WINDOW_API_COCOA;
#else
const char* const windowApi = CLAP_WINDOW_API_X11;
#endif

bool isOurApi (const char* api) noexcept
{
    return api != nullptr && std::strcmp (api, windowApi) == 0;
}

#if JUCE_LINUX || JUCE_BSD
bool windowErrorSeen = false;   // main thread, only while windowExists runs

int noteWindowError (::Display*, XErrorEvent*)
{
    windowErrorSeen = true;
    return 0;
}
#endif

/** True when the host handed us a window that exists: embedding into a stale id would fail later, silently. */
bool windowExists (const clap_window_t& window)
{
   #if JUCE_LINUX || JUCE_BSD
    if (window.x11 == 0)
        return false;

    auto* system = juce::XWindowSystem::getInstance();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;
    if (display == nullptr)
        return false;

    // A plug-in has no error handler of its own on X11 (the host's is in place, and may end the process on any
    // error), so the BadWindow a stale id causes is caught here for the length of the question.
    auto* x11 = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock xLock;
    x11->xSync (display, False);
    windowErrorSeen = false;
    const auto previous = x11->xSetErrorHandler (noteWindowError);
    XWindowAttributes attributes {};
    const auto status = x11->xGetWindowAttributes (display, static_cast<::Window> (window.x11), &attributes);
    x11->xSync (display, False);
    x11->xSetErrorHandler (previous);
    return status != 0 && ! windowErrorSeen;
   #else
    return window.ptr != nullptr;
   #endif
}

/** The closest fraction with a denominator up to 10000 (continued fractions): hosts want the ratio as integers. */
juce::Point<uint32_t> ratioAsFraction (double ratio) noexcept
{
    uint64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    auto x = ratio;

    for (int i = 0; i < 32; ++i)
    {
        const auto a = static_cast<uint64_t> (std::floor (x));
        const auto p2 = a * p1 + p0, q2 = a * q1 + q0;
        if (q2 > 10000)
            break;

        p0 = p1; q0 = q1; p1 = p2; q1 = q2;

        const auto rest = x - static_cast<double> (a);
        if (rest < 1.0e-9)
            break;

        x = 1.0 / rest;
    }

    return { static_cast<uint32_t> (p1), static_cast<uint32_t> (q1 == 0 ? 1 : q1) };
}

juce::Point<uint32_t> toPhysical (juce::Point<int> size, double scale) noexcept
{
    return { static_cast<uint32_t> (juce::jmax (0, juce::roundToInt (size.x * scale))),
             static_cast<uint32_t> (juce::jmax (0, juce::roundToInt (size.y * scale))) };
}
} // namespace

//== The editor while shown =========================================================================================
ClapPlugin::Gui::Gui (ClapPlugin& ownerToUse, juce::AudioProcessorEditor& editorToShow)
    : owner (ownerToUse), editor (editorToShow), agreedBounds (editorToShow.getBounds())
{
    editor.addComponentListener (this);
}

ClapPlugin::Gui::~Gui()
{
    editor.removeComponentListener (this);
    editor.setVisible (false);
    editor.removeFromDesktop();

    // the processor lets go of its editor first, as the framework's own wrappers do
    editor.processor.editorBeingDeleted (&editor);
    delete &editor;
}

double ClapPlugin::Gui::physicalScale() const
{
    if (auto* peer = editor.getPeer())
        return juce::jmax (0.25, peer->getPlatformScaleFactor());

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return juce::jmax (0.25, display->scale);

    return 1.0;
}

juce::Point<uint32_t> ClapPlugin::Gui::physicalSize() const
{
    return toPhysical ({ editor.getWidth(), editor.getHeight() }, physicalScale());
}

juce::Point<int> ClapPlugin::Gui::constrained (juce::Point<int> size) const
{
    juce::Rectangle<int> bounds (size.x, size.y);
    if (auto* constrainer = editor.getConstrainer())
        constrainer->checkBounds (bounds, bounds, {}, false, false, false, false);

    return { bounds.getWidth(), bounds.getHeight() };
}

std::optional<juce::Point<int>> ClapPlugin::Gui::exactEditorSize (juce::Point<uint32_t> physical, double scale) const
{
    constexpr uint32_t largest = 1u << 16;   // far beyond any screen; keeps the sums below in range
    if (physical.x > largest || physical.y > largest)
        return std::nullopt;

    const juce::Point<int> size { juce::roundToInt (physical.x / scale), juce::roundToInt (physical.y / scale) };
    if (constrained (size) != size || toPhysical (size, scale) != physical)
        return std::nullopt;

    return size;
}

juce::Point<uint32_t> ClapPlugin::Gui::adjusted (uint32_t width, uint32_t height) const
{
    auto* constrainer = editor.getConstrainer();
    if (! editor.isResizable() || constrainer == nullptr)
        return physicalSize();

    const auto scale = physicalScale();
    const auto minW = constrainer->getMinimumWidth();
    const auto maxW = juce::jmax (minW, constrainer->getMaximumWidth());
    const auto ratio = constrainer->getFixedAspectRatio();

    // Editor sizes beyond these cannot show within the wish, whatever the rounding to physical pixels.
    const auto widest = (width + 0.5) / scale, tallest = (height + 0.5) / scale;
    const auto heightFor = [&] (int w)
    {
        return ratio > 0.0 ? juce::roundToInt (w / ratio)
                           : static_cast<int> (std::floor (juce::jmin (tallest, 65536.0) - 1.0e-9));
    };

    const auto candidate = [&] (int w) -> std::optional<juce::Point<uint32_t>>
    {
        const auto size = constrained ({ w, heightFor (w) });
        const auto physical = toPhysical (size, scale);
        if (exactEditorSize (physical, scale) != size)
            return std::nullopt;

        return physical;
    };

    // Every width, from the widest that may fit down: the first the editor takes exactly and that fits is the
    // answer, so an answer adjusted again comes back unchanged.
    auto widestToTry = juce::jmin (static_cast<double> (maxW), widest);
    if (ratio > 0.0)
        widestToTry = juce::jmin (widestToTry, (tallest + 0.5) * ratio);

    for (auto w = static_cast<int> (widestToTry); w >= minW; --w)
        if (const auto physical = candidate (w); physical && physical->x <= width && physical->y <= height)
            return *physical;

    // a wish below the smallest size gets the smallest
    for (auto w = minW; w <= maxW; ++w)
        if (const auto physical = candidate (w))
            return *physical;

    return physicalSize();
}

bool ClapPlugin::Gui::applyHostSize (juce::Point<uint32_t> physical)
{
    const auto size = exactEditorSize (physical, physicalScale());
    if (! size)
        return false;   // the editor would show another size than the host's window: it stays as it is

    const juce::ScopedValueSetter<bool> applying (applyingHostSize, true);
    editor.setSize (size->x, size->y);
    agreedBounds = editor.getBounds();
    return physicalSize() == physical;
}

bool ClapPlugin::Gui::parentTo (void* nativeParent)
{
    editor.setOpaque (true);
    editor.addToDesktop (0, nativeParent);
    parented = editor.getPeer() != nullptr;
    return parented;
}

void ClapPlugin::Gui::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (! wasResized || applyingHostSize || editor.getBounds().withZeroOrigin() == agreedBounds.withZeroOrigin())
        return;

    // The editor resized itself (its corner, a size menu): the host's window must follow, or we go back.
    const auto wanted = physicalSize();
    if (owner.hostGui != nullptr && owner.hostGui->request_resize (&owner.host, wanted.x, wanted.y))
    {
        agreedBounds = editor.getBounds();
        return;
    }

    const juce::ScopedValueSetter<bool> reverting (applyingHostSize, true);
    editor.setSize (agreedBounds.getWidth(), agreedBounds.getHeight());
}

//== clap.gui =======================================================================================================
bool ClapPlugin::onGuiThread (const char* what) const noexcept
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        return true;

    if (reportedThreadProblems.fetch_add (1) < maximumThreadReports)
    {
        char message[160] {};
        std::snprintf (message, sizeof (message), "%s called off the main thread; refused", what);
        logToHost (CLAP_LOG_HOST_MISBEHAVING, message);
    }

    return false;
}

bool ClapPlugin::guiIsApiSupported (const char* api, bool isFloating) const noexcept
{
    return processor != nullptr && processor->hasEditor() && isOurApi (api) && ! isFloating;
}

bool ClapPlugin::guiGetPreferredApi (const char*& api, bool& isFloating) const noexcept
{
    if (processor == nullptr || ! processor->hasEditor())
        return false;

    api = windowApi;
    isFloating = false;
    return true;
}

bool ClapPlugin::guiCreate (const char* api, bool isFloating)
{
    if (! onGuiThread ("gui.create"))
        return false;

    if (gui != nullptr || ! guiIsApiSupported (api, isFloating))
    {
        logToHost (CLAP_LOG_HOST_MISBEHAVING, gui != nullptr ? "gui.create: the editor exists already"
                                                             : "gui.create: only an embedded editor is offered");
        return false;
    }

    auto* editor = processor->createEditorIfNeeded();
    if (editor == nullptr)
        return false;

    gui = std::make_unique<Gui> (*this, *editor);
    return true;
}

void ClapPlugin::guiDestroy()
{
    if (onGuiThread ("gui.destroy"))
        gui.reset();
}

bool ClapPlugin::guiSetScale (double)
{
    // the display's own factor applies: the framework reads it from the window system
    return false;
}

bool ClapPlugin::guiGetSize (uint32_t& width, uint32_t& height)
{
    if (! onGuiThread ("gui.get_size") || gui == nullptr)
        return false;

    const auto size = gui->physicalSize();
    width = size.x;
    height = size.y;
    return true;
}

bool ClapPlugin::guiCanResize()
{
    return onGuiThread ("gui.can_resize") && gui != nullptr && gui->getEditor().isResizable();
}

bool ClapPlugin::guiGetResizeHints (clap_gui_resize_hints_t& hints)
{
    if (! guiCanResize())
        return false;

    const auto* constrainer = gui->getEditor().getConstrainer();
    const auto ratio = constrainer != nullptr ? constrainer->getFixedAspectRatio() : 0.0;

    hints.can_resize_horizontally = true;
    hints.can_resize_vertically = true;
    hints.preserve_aspect_ratio = ratio > 0.0;
    const auto fraction = ratio > 0.0 ? ratioAsFraction (ratio) : juce::Point<uint32_t> {};
    hints.aspect_ratio_width = fraction.x;
    hints.aspect_ratio_height = fraction.y;
    return true;
}

bool ClapPlugin::guiAdjustSize (uint32_t& width, uint32_t& height)
{
    if (! guiCanResize())
        return false;

    const auto size = gui->adjusted (width, height);
    width = size.x;
    height = size.y;
    return true;
}

bool ClapPlugin::guiSetSize (uint32_t width, uint32_t height)
{
    if (! onGuiThread ("gui.set_size") || gui == nullptr)
        return false;

    if (! gui->getEditor().isResizable())
        return gui->physicalSize() == juce::Point<uint32_t> (width, height);

    return gui->applyHostSize ({ width, height });
}

bool ClapPlugin::guiSetParent (const clap_window_t& window)
{
    if (! onGuiThread ("gui.set_parent") || gui == nullptr)
        return false;

    if (! isOurApi (window.api) || ! windowExists (window))
    {
        logToHost (CLAP_LOG_HOST_MISBEHAVING, "gui.set_parent: not a window of this window system");
        return false;
    }

   #if JUCE_MAC
    return gui->parentTo (window.cocoa);
   #else
    return gui->parentTo (reinterpret_cast<void*> (window.x11));
   #endif
}

bool ClapPlugin::guiSetTransient (const clap_window_t&)
{
    return false;   // floating windows are not offered
}

void ClapPlugin::guiSuggestTitle (const char*)
{
}

bool ClapPlugin::guiShow()
{
    if (! onGuiThread ("gui.show") || gui == nullptr || ! gui->hasParent())
        return false;

    gui->getEditor().setVisible (true);
    return true;
}

bool ClapPlugin::guiHide()
{
    if (! onGuiThread ("gui.hide") || gui == nullptr)
        return false;

    gui->getEditor().setVisible (false);
    return true;
}
} // namespace krevo::clap
