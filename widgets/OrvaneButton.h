#pragma once

#include "core/OrvaneParameterBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvane
{
/** A picture button showing its down picture while on and its normal one while off. Bound to a parameter it
    toggles on each press; unbound it lights up from the press until shortly after the release. Presses with the
    right button or ctrl are ignored (swapped for left-handed players), and no key ever clicks it. It carries the
    lock badge and flag that the window's parameter-lock handling reads and writes. Message thread. */
class OrvaneButton final : public juce::ImageButton,
                           public juce::ActionBroadcaster,
                           private juce::Timer
{
public:
    OrvaneButton();
    ~OrvaneButton() override;

    /** A toggling button at (x, y) bound to parameter (may be null), sized to its picture / frameCount. */
    void setup (QuintelleOrvane::OrvaneParameterBase* parameter, const juce::Image& normal, const juce::Image& down,
                int x, int y);

    /** A lighting button at (x, y), sized to its full picture; the listener may be null. */
    void setupWithoutParameter (const juce::Image& normal, const juce::Image& down, int x, int y,
                                juce::Button::Listener* listener);

    /** Installs the pictures; with resizeNow the button takes the normal picture's size / frameCount. */
    void setImages (const juce::Image& normal, const juce::Image& down, bool resizeNow, float opacity);

    /** On when the bound parameter is above 0.5, without notification; nothing without a parameter. */
    void updateFromParameter();

    /** Registers each listener that is given (either may be null). */
    void addListeners (juce::Button::Listener* buttonListener, juce::ActionListener* actionListener);

    [[nodiscard]] QuintelleOrvane::OrvaneParameterBase* getParameter() const noexcept { return parameter; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;

    /** Divides both picture sides to give the button's size; 1..3, anything else counts (and is stored) as 1. */
    int frameCount = 1;
    int imageWidth = 1, imageHeight = 1;     // of the last normal picture
    juce::ImageComponent lockBadge;          // 13 x 13 at (2, 2), hidden until the parameter is locked
    bool lockable = false;                   // only a lockable button shows its badge and can be unlocked
    bool locked = false;
    bool leftHandedMouse = false;
    /** Whether the wheel switches a toggling button. Off for a toggle whose click opens something (the
        notification bell): a scroll passing over it must not open or close a panel. */
    bool wheelSwitches = true;

    /** How long an unbound button stays lit after its release. */
    static constexpr int lightAfterReleaseMs = 80;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    void timerCallback() override;
    void sizeToFrame();

    QuintelleOrvane::OrvaneParameterBase* parameter = nullptr;   // not owned
    double releasedAtMs = 0.0;                                   // when the light's way back to dark began

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneButton)
};
} // namespace orvane
