#pragma once

#include "widgets/OrvaneBubble.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/** The About box: a 240 x 300 panel with the maker's logo, the product name, version and credits, drawn in the
    middle of a transparent component that covers the whole window and takes every press on it. Presses off the
    logo count towards closing; presses on the logo count towards a speech bubble. Message thread only. */
class AboutWindow final : public juce::Component
{
public:
    static constexpr int boxWidth = 240;
    static constexpr int boxHeight = 300;
    static constexpr int numLabels = 9;
    static constexpr int fadeInMs = 35;
    static constexpr int fadeOutMs = 300;

    AboutWindow();
    ~AboutWindow() override;

    /** Lays the box out afresh, fades it in and starts counting again: clicksToClose presses off the logo close
        it (fewer than 1 counts as 1). */
    void showWindow (int clicksToClose);

    /** Places logo, labels and bubble relative to the panel's corner. */
    void layoutContent();

    /** Four characters naming the commit this was built from. */
    [[nodiscard]] static juce::String getBuildText();

    [[nodiscard]] juce::Point<int> getBoxPosition() const noexcept   { return { boxX, boxY }; }
    [[nodiscard]] int getLogoClickCount() const noexcept            { return logoClickCount; }
    [[nodiscard]] const orvane::OrvaneBubble& getBubble() const noexcept { return bubble; }
    [[nodiscard]] orvane::OrvaneBubble& getBubble() noexcept        { return bubble; }
    [[nodiscard]] const juce::Label& getLabel (int row) const       { return labels[static_cast<size_t> (row)]; }

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    [[nodiscard]] bool isInLogoZone (juce::Point<int> position) const noexcept;
    void countLogoClick();

    std::unique_ptr<juce::Drawable> logo;
    std::array<juce::Label, numLabels> labels;
    orvane::OrvaneBubble bubble;
    juce::ComponentAnimator animator;
    int boxX = 1, boxY = 1;
    int closeClickCount = 0;
    int clicksToClose = 1;
    int logoClickCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutWindow)
};
