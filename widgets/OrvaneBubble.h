#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvane
{
/** A small speech bubble that fades in and out; it broadcasts a change message whenever it is shown or faded
    out. Colours come from the look-and-feel's bubble and tooltip ids. Message thread only. */
class OrvaneBubble final : public juce::Component,
                           public juce::ChangeBroadcaster
{
public:
    static constexpr int fadeMs = 300;

    OrvaneBubble();
    ~OrvaneBubble() override;

    void setText (const juce::String& newText);
    [[nodiscard]] const juce::String& getText() const noexcept   { return text; }
    void setFont (const juce::Font& newFont);

    /** Fades the bubble in and tells the listeners. */
    void show();

    /** Fades a shown bubble out and tells the listeners; does nothing when it is hidden already. */
    void hide();

    /** True from show() until hide(), fading included. */
    [[nodiscard]] bool isShown() const noexcept                   { return isVisible(); }

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

private:
    juce::Font font { 14.0f, juce::Font::plain };
    juce::String text;
    juce::ComponentAnimator animator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneBubble)
};
} // namespace orvane
