/*
 * Supplies the modifier and button state that controls judge a press by, and lets a static test
 * override stand in for the system's live state. ScopedOverride saves the previous override and
 * restores it when it goes, so nested overrides unwind in order.
 */
#include "widgets/LiveModifiers.h"

namespace orvane
{
std::optional<juce::ModifierKeys> LiveModifiers::heldForTesting;

juce::ModifierKeys LiveModifiers::get()
{
    return heldForTesting.has_value() ? *heldForTesting : juce::ModifierKeys::getCurrentModifiersRealtime();
}

juce::ModifierKeys LiveModifiers::forPress (bool leftHanded)
{
    const auto held = get();
    if (! leftHanded)
        return held;

    constexpr auto left = juce::ModifierKeys::leftButtonModifier, right = juce::ModifierKeys::rightButtonModifier;
    // A right press counts as left; anything else, including no button at all, counts as right.
    return held.isRightButtonDown() ? held.withoutFlags (right).withFlags (left)
                                    : held.withoutFlags (left).withFlags (right);
}

LiveModifiers::ScopedOverride::ScopedOverride (juce::ModifierKeys held)
    : previous (heldForTesting)
{
    heldForTesting = held;
}

LiveModifiers::ScopedOverride::~ScopedOverride()
{
    heldForTesting = previous;
}
} // namespace orvane
