#pragma once

#include <juce_graphics/juce_graphics.h>

namespace krevo::gen
{
/** The PNG pixel layouts the skin uses; palettes are built from the image (median cut when it has more colours). */
enum class PngKind
{
    greyAlpha,   // colour type 4, 8 bits
    rgb,         // colour type 2, 8 bits
    rgba,        // colour type 6, 8 bits
    palette1,    // colour type 3, 1 bit
    palette4,    // colour type 3, 4 bits
    palette8     // colour type 3, 8 bits, with a tRNS chunk when the image has transparency
};

/** Encodes an image as PNG of the given kind: deterministic, no time stamps or text chunks. */
[[nodiscard]] juce::MemoryBlock encodePng (const juce::Image& image, PngKind kind);
} // namespace krevo::gen
