/*
 * Decodes a numbered embedded skin image through the framework's image cache; an empty block gives
 * a null image.
 */
#include "editor/SkinImages.h"

#include "resources/Resources.h"

namespace krevo
{
juce::Image loadSkinImage (int number)
{
    const auto block = skinImage (number);
    if (block.data == nullptr || block.size <= 0)
        return {};

    return juce::ImageCache::getFromMemory (block.data, block.size);
}
} // namespace krevo
