#pragma once

#include "tools/krevo-host/PluginInstance.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace krevo::host
{
/** What a click must bring about before the next step. Each is waited for, however long a loaded machine takes,
    up to the settings' deadline; one that never comes is an error. */
enum class GuiAwait
{
    nothing, // the next step follows at once
    menu, // a menu, sub-menu or dialog opens: the picture changes where the next click lands
    edit, // the plug-in tells the host of an edit: state.mark_dirty, a parameter flush or a resize request
    clipboard, // the clipboard gets an owner; its targets are then asked as Qt asks them (see ClipboardProbe)
};

/** A press and release of one mouse button (1 left, 3 right) at a point of the editor window. A button other than
    the left is held until what the click awaits has come, as under a hand: an editor may ask the pointer's live
    state while it handles the press. */
struct GuiClick
{
    int x = 0, y = 0;
    unsigned int button = 1;
    GuiAwait await = GuiAwait::nothing;
};

/** A pixel of the editor window that must no longer show a colour before the picture is taken. */
struct GuiPixelChange
{
    int x = 0, y = 0;
    uint32_t rgb = 0;
};

struct GuiShotSettings
{
    std::string pngPath;
    int waitMs = 0; // served after the editor's first complete paint
    std::optional<std::pair<uint32_t, uint32_t>> size;    // asked for through adjust_size and set_size
    std::vector<GuiClick> clicks; // in window pixels, in order
    int clickWaitMs = 0; // served after each click, once what it awaits has come
    std::optional<GuiPixelChange> awaitChange; // waited for after the clicks
    int deadlineMs = 60000; // the longest wait for anything awaited
};

/** Opens the plug-in's editor the way a Linux host does (a window of ours, create, get_size, set_parent, show),
    waits until it has drawn the whole of its window once, clicks into it through the XTest extension, each click
    once what the one before awaited has come, saves what the window shows as a PNG, then hides and destroys it.
    A click into a menu (or dialog) presses once the item lit up under the pointer, and unless it opens another,
    waits until the menu is gone from there; before each click and the picture, wherever one of the editor's own
    windows closed over ours has been drawn again. None of that is given any input: an editor that handles an event
    only once the next one comes never gets there, and the error says so.
    Resize requests from the editor are granted and printed, as are the answers to a size asked for and the size of
    the editor's own window. Our window is magenta where the editor leaves it uncovered. Returns an error text, or an
    empty string when all went well; when something awaited never came, the picture is saved all the same. */
[[nodiscard]] std::string takeGuiShot (PluginInstance& instance, const GuiShotSettings& settings);
} // namespace krevo::host
