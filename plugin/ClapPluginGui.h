#pragma once

#include "plugin/ClapPlugin.h"

#include <optional>

namespace krevo::clap
{
/** The editor of one instance while the host shows it: embedded in the host's window, sized in the host's
    physical pixels, and asking the host before it resizes itself (its corner, its own size menu). */
class ClapPlugin::Gui final : private juce::ComponentListener
{
public:
    Gui (ClapPlugin& owner, juce::AudioProcessorEditor& editor);
    ~Gui() override;

    [[nodiscard]] juce::AudioProcessorEditor& getEditor() const noexcept { return editor; }

    /** Physical pixels per editor pixel: the display's own factor once the editor is on screen. */
    [[nodiscard]] double physicalScale() const;

    [[nodiscard]] juce::Point<uint32_t> physicalSize() const;

    /** The size, in physical pixels, that the editor takes exactly and that lies nearest a host's wish: the
        largest within it, or the smallest the editor has when the wish is smaller. Adjusting it again gives it
        back unchanged. */
    [[nodiscard]] juce::Point<uint32_t> adjusted (uint32_t width, uint32_t height) const;

    /** Gives the editor a size that it takes exactly (any that adjusted answers); refuses any other, leaving the
        editor as it is. True when the editor now has that size. */
    bool applyHostSize (juce::Point<uint32_t> physical);

    bool parentTo (void* nativeParent);
    [[nodiscard]] bool hasParent() const noexcept { return parented; }

private:
    /** The editor's size for a physical size, when the editor takes that size exactly: its constrainer leaves
        it as it is and it shows as exactly those physical pixels. */
    [[nodiscard]] std::optional<juce::Point<int>> exactEditorSize (juce::Point<uint32_t> physical, double scale) const;

    /** A size as the editor's constrainer would change it. */
    [[nodiscard]] juce::Point<int> constrained (juce::Point<int> size) const;

    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    ClapPlugin& owner;
    juce::AudioProcessorEditor& editor;      // owned: deleted in the destructor
    juce::Rectangle<int> agreedBounds;       // the size the host last accepted
    bool parented = false;
    bool applyingHostSize = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Gui)
};
} // namespace krevo::clap
