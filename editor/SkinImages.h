#pragma once

#include <juce_graphics/juce_graphics.h>

namespace krevo
{
/** Skin image `number` (1..115) of the embedded set, decoded once per process and shared (the framework's image
    cache keeps it); a null image for other numbers. Message thread. */
[[nodiscard]] juce::Image loadSkinImage (int number);
} // namespace krevo
