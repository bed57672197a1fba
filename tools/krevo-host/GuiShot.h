#pragma once

#include "tools/krevo-host/PluginInstance.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace krevo::host
{
/** A press and release of one mouse button (1 left, 3 right) at a point of the editor window. */
struct GuiClick
{
    int x = 0, y = 0;
    unsigned int button = 1;
};

struct GuiShotSettings
{
    std::string pngPath;
    int waitMs = 1000;                                    // pumped after the editor is shown
    std::optional<std::pair<uint32_t, uint32_t>> size;    // asked for through adjust_size and set_size
    std::vector<GuiClick> clicks; // in window pixels, in order
    int clickWaitMs = 250;                                // pumped after each click
};

/** Opens the plug-in's editor the way a Linux host does (a window of ours, create, get_size, set_parent, show),
    serves it for a while, clicks into it through the XTest extension, saves what the window shows as a PNG,
    then hides and destroys it. Resize requests from the editor are granted and printed, as are the answers to
    a size asked for and the size of the editor's own window. Our window is magenta where the editor leaves it
    uncovered. Returns an error text, or an empty string when the picture was saved. */
[[nodiscard]] std::string takeGuiShot (PluginInstance& instance, const GuiShotSettings& settings);
} // namespace krevo::host
