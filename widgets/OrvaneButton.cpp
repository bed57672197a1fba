#include "widgets/OrvaneButton.h"

#include "resources/Resources.h"
#include "widgets/LiveModifiers.h"

#include <cmath>

namespace orvane
{
OrvaneButton::OrvaneButton()
    : juce::ImageButton (juce::String())
{
    lockBadge.setImage (juce::ImageCache::getFromMemory (BinaryData::lock_png, BinaryData::lock_pngSize));
    lockBadge.setBounds (2, 2, 13, 13);
    lockBadge.setInterceptsMouseClicks (false, false);
    addChildComponent (lockBadge);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

OrvaneButton::~OrvaneButton() = default;

void OrvaneButton::setImages (const juce::Image& normal, const juce::Image& down, bool resizeNow, float opacity)
{
    const auto clear = juce::Colours::transparentBlack;
    juce::ImageButton::setImages (true, true, true, normal, opacity, clear, juce::Image(), opacity, clear, down, opacity,
                                  clear, 0.0f);
    imageWidth = normal.getWidth();
    imageHeight = normal.getHeight();

    if (resizeNow)
        sizeToFrame();
}

void OrvaneButton::sizeToFrame()
{
    if (frameCount < 1 || frameCount > 3)
        frameCount = 1;

    setSize (imageWidth / frameCount, imageHeight / frameCount);
}

void OrvaneButton::setup (QuintelleOrvane::OrvaneParameterBase* newParameter, const juce::Image& normal,
                          const juce::Image& down, int x, int y)
{
    setBounds (x, y, 50, 50);
    setImages (normal, down, false, 1.0f);
    setClickingTogglesState (true);
    setTriggeredOnMouseDown (true);

    parameter = newParameter;
    if (parameter != nullptr)
    {
        lockable = true;
        setToggleState (parameter->getValue() > 0.5f, juce::dontSendNotification);
        setTitle (parameter->getName (50));
    }

    sizeToFrame();
}

void OrvaneButton::setupWithoutParameter (const juce::Image& normal, const juce::Image& down, int x, int y,
                                          juce::Button::Listener* listener)
{
    setBounds (x, y, 50, 50);
    setImages (normal, down, false, 1.0f);
    if (listener != nullptr)
        addListener (listener);

    setClickingTogglesState (false);
    setTriggeredOnMouseDown (true);
}

void OrvaneButton::updateFromParameter()
{
    if (parameter != nullptr)
        setToggleState (parameter->getValue() > 0.5f, juce::dontSendNotification);
}

void OrvaneButton::addListeners (juce::Button::Listener* buttonListener, juce::ActionListener* actionListener)
{
    if (buttonListener != nullptr)
        addListener (buttonListener);
    if (actionListener != nullptr)
        addActionListener (actionListener);
}

//======================================================================================================================
void OrvaneButton::paintButton (juce::Graphics& g, bool, bool)
{
    // the toggle state alone picks the picture: hover and press never change it
    const auto image = getToggleState() ? getDownImage() : getNormalImage();
    if (image.isValid())
        g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
}

void OrvaneButton::mouseDown (const juce::MouseEvent& e)
{
    const auto held = LiveModifiers::forPress (leftHandedMouse);
    if (held.isRightButtonDown() || held.isCtrlDown())
        return;

    if (! getClickingTogglesState())
    {
        stopTimer();   // a quick second press keeps the light on while it is held
        setToggleState (true, juce::dontSendNotification);
    }

    juce::ImageButton::mouseDown (e);
}

void OrvaneButton::mouseUp (const juce::MouseEvent& e)
{
    // every release starts the way back to dark, whatever is held by then, so a lit button never stays lit
    if (! getClickingTogglesState())
    {
        releasedAtMs = juce::Time::getMillisecondCounterHiRes();
        startTimer (lightAfterReleaseMs);
    }

    juce::ImageButton::mouseUp (e);
}

void OrvaneButton::timerCallback()
{
    // the framework's timers may fire early when their thread has been idle; wait out the rest
    const auto remainingMs = lightAfterReleaseMs - (juce::Time::getMillisecondCounterHiRes() - releasedAtMs);
    if (remainingMs >= 1.0)
    {
        startTimer (juce::roundToInt (std::ceil (remainingMs)));
        return;
    }

    setToggleState (false, juce::dontSendNotification);
    stopTimer();
}

void OrvaneButton::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // a button that acts on each click (load the next preset, randomize, open a dialog or a panel) is never
    // fired by a scroll passing over it: the parent scrolls instead
    if (! getClickingTogglesState() || ! wheelSwitches)
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    const auto dx = static_cast<double> (wheel.deltaX), dy = static_cast<double> (wheel.deltaY);
    if (dy > 0.01 || dx < -0.01)
        setToggleState (true, juce::sendNotification);
    else if (dy < -0.01 || dx > 0.01)
        setToggleState (false, juce::sendNotification);
}

bool OrvaneButton::keyPressed (const juce::KeyPress&)
{
    return false;
}
} // namespace orvane
