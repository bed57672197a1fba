#pragma once

#include "resources/generator/SkinStyle.h"

#include <vector>

namespace krevo::gen
{
/** A knob's film strip: 65 frames stacked vertically, frame k showing the knob at k/64 of its travel. */
[[nodiscard]] juce::Image paintKnobStrip (const KnobPlace& place);

/** The 912 x 672 window background: top bar, knob panels with captions, sequencer panel. */
[[nodiscard]] juce::Image paintBackground (const SkinFonts& fonts);

/** Skin image `number` other than the knob strips: toggles, track buttons, steps, step numbers, playhead. */
[[nodiscard]] juce::Image paintSkinImage (int number, const SkinFonts& fonts);

/** The fixed L and R marks beside a pan strip, drawn into the background at the knob's place. */
void paintPanLetters (juce::Graphics& g, const KnobPlace& place, const SkinFonts& fonts);

/** The sixteen double-size top-bar pictures as (file name, image). */
[[nodiscard]] std::vector<std::pair<juce::String, juce::Image>> paintTopBarButtons();

/** The 64 x 64 lock badge, closed or open. */
[[nodiscard]] juce::Image paintLockBadge (bool locked);

/** The small 8 x 10 figure "two". */
[[nodiscard]] juce::Image paintTwo (const SkinFonts& fonts);

/** Text of the step-number image pair k (0..31): the numbers "1".."32" in alphabetical order. */
[[nodiscard]] juce::String stepNumberText (int k);
} // namespace krevo::gen
