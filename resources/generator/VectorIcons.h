#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace krevo::gen
{
/** One SVG icon: file name and text. */
struct VectorIcon
{
    juce::String fileName;
    juce::String svg;
};

/** The thirteen icons, drawn in pure black (the code recolours black) with only paths and the
    even-odd rule, which JUCE's SVG reader handles. The link icons are neutral glyphs of our own. */
[[nodiscard]] std::vector<VectorIcon> makeVectorIcons();
} // namespace krevo::gen
