#pragma once

#include "plugin/ClapPlugin.h"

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
    [[nodiscard]] juce::Point<uint32_t> adjusted (uint32_t width, uint32_t height) const;
    void applyHostSize (juce::Point<uint32_t> physical);

    bool parentTo (void* nativeParent);
    [[nodiscard]] bool hasParent() const noexcept { return parented; }

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    ClapPlugin& owner;
    juce::AudioProcessorEditor& editor;      // owned: deleted in the destructor
    juce::Rectangle<int> agreedBounds;       // the size the host last accepted
    bool parented = false;
    bool applyingHostSize = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Gui)
};
} // namespace krevo::clap
