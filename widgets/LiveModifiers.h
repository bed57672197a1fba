#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace orvane
{
/** The modifier keys and mouse buttons held at this moment. The controls decide a press by these rather than by the
    event's, as the framework reads them live from the system (on X11 from the display server, which a test cannot
    set); tests put their own in place with ScopedOverride. Message thread. */
class LiveModifiers final
{
public:
    /** What is held now: the override when one is in place, else the system's. */
    [[nodiscard]] static juce::ModifierKeys get();

    /** What is held now as a press reads it: with leftHanded set, a right button counts as the left one and
        anything else as the right one. */
    [[nodiscard]] static juce::ModifierKeys forPress (bool leftHanded);

    /** Replaces the live modifiers for its lifetime (tests). */
    class ScopedOverride final
    {
    public:
        explicit ScopedOverride (juce::ModifierKeys held);
        ~ScopedOverride();

        ScopedOverride (const ScopedOverride&) = delete;
        ScopedOverride& operator= (const ScopedOverride&) = delete;

    private:
        std::optional<juce::ModifierKeys> previous;
    };

private:
    static std::optional<juce::ModifierKeys> heldForTesting;
};
} // namespace orvane
