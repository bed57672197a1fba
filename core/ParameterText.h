#pragma once

#include "core/ParameterList.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace krevo
{
/** Value texts of the parameters and their inverse. Pure, so the host's text, the knob bubble and the tests agree. */
namespace ParameterText
{
    /** The text a parameter of this kind shows for the normalised value v (clamped to 0..1; NaN reads as 0). */
    [[nodiscard]] juce::String text (ParameterKind kind, float v);

    /** The normalised value whose text reads as the given one (units optional, letter case ignored), or nothing
        when the text cannot be read as a value of this kind. */
    [[nodiscard]] std::optional<float> value (ParameterKind kind, const juce::String& text);

    /** Fixed-point text with the given decimals, halves away from zero, "-" for any negative value. */
    [[nodiscard]] juce::String fixed (double x, int decimals);
} // namespace ParameterText
} // namespace krevo
