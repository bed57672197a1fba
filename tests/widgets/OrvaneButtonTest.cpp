/*
 * Exercises OrvaneButton in its two set-ups: setup() makes a toggling button, and
 * setupWithoutParameter() makes a lighting button that lights on a click and goes dark a set time
 * after release. Most tests put the button inside a WheelCatcher panel, so wheel events the button
 * does not take can be counted there. Presses and releases go through helpers that give the live
 * modifiers and the event the same keys. Table-driven suites pin the wheel direction and dead
 * zone, the mouse-button routing and the frame division case by case.
 */
#include "widgets/OrvaneButton.h"

#include "tests/widgets/WidgetTestSupport.h"
#include "widgets/LiveModifiers.h"

#include <gtest/gtest.h>

namespace
{
using orvane::LiveModifiers;
using orvane::OrvaneButton;
using krevo::test::mouseEventOn;

// Fills the whole image with one colour, so any single pixel of a snapshot tells which picture the
// button drew.
juce::Image picture (int w, int h, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), colour);
    return image;
}

constexpr auto left = juce::ModifierKeys::leftButtonModifier;
constexpr auto right = juce::ModifierKeys::rightButtonModifier;
constexpr auto ctrl = juce::ModifierKeys::ctrlModifier;

/** A parent that counts the wheel events passed up to it. */
struct WheelCatcher final : public juce::Component
{
    // A child that does not take a wheel event leaves it to reach this parent, so the count tells
    // whether the button consumed it.
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheelEvents; }
    int wheelEvents = 0;
};

/** A button inside a parent, with its clicks counted. */
class ButtonOnPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        panel.setSize (200, 200);
        panel.addAndMakeVisible (button);
        button.onClick = [this] { ++clicks; };
    }

    void makeLighting() { button.setupWithoutParameter (picture (20, 20, juce::Colours::grey), picture (20, 20, juce::Colours::white), 10, 10, nullptr); }
    void makeToggling() { button.setup (nullptr, picture (20, 20, juce::Colours::grey), picture (20, 20, juce::Colours::white), 10, 10); }

    // The override and the event carry the same keys, so the button sees one set of modifiers
    // whichever of the two it reads; the override ends when the call returns.
    void press (int held)
    {
        const LiveModifiers::ScopedOverride live ((juce::ModifierKeys (held)));
        button.mouseDown (mouseEventOn (button, juce::ModifierKeys (held)));
    }

    void release (int held)
    {
        const LiveModifiers::ScopedOverride live ((juce::ModifierKeys (held)));
        button.mouseUp (mouseEventOn (button, juce::ModifierKeys (held)));
    }

    WheelCatcher panel;
    OrvaneButton button;
    int clicks = 0;
};

//======================================================================================================================
struct WheelCase { const char* name; bool toggling; bool startOn; float dx, dy; bool endOn; int clicks; int passedUp; };
class ButtonWheel : public ButtonOnPanel, public ::testing::WithParamInterface<WheelCase> {};

// Toggling buttons take every wheel event and pass none up, even one that changes nothing or lies
// in the dead zone; lighting buttons pass each one to the panel. Up or left turns a toggle on,
// down or right turns it off, and a click is counted only when the state actually changes.
TEST_P (ButtonWheel, TogglesOnlyTogglingButtons)
{
    const auto& row = GetParam();
    row.toggling ? makeToggling() : makeLighting();
    button.setToggleState (row.startOn, juce::dontSendNotification);

    juce::MouseWheelDetails wheel {};
    wheel.deltaX = row.dx;
    wheel.deltaY = row.dy;
    button.mouseWheelMove (mouseEventOn (button, {}), wheel);

    EXPECT_EQ (button.getToggleState(), row.endOn);
    EXPECT_EQ (clicks, row.clicks);
    EXPECT_EQ (panel.wheelEvents, row.passedUp);
}

// A delta of exactly 0.01 in either direction is still inside the dead zone: 0.01 leaves an off
// button off, and -0.01 leaves an on button on.
INSTANTIATE_TEST_SUITE_P (Deltas, ButtonWheel, ::testing::Values (
    WheelCase { "UpTurnsOn", true, false, 0.0f, 0.5f, true, 1, 0 },
    WheelCase { "UpAgainDoesNothing", true, true, 0.0f, 0.5f, true, 0, 0 },
    WheelCase { "DownTurnsOff", true, true, 0.0f, -0.5f, false, 1, 0 },
    WheelCase { "LeftTurnsOn", true, false, -0.5f, 0.0f, true, 1, 0 },
    WheelCase { "RightTurnsOff", true, true, 0.5f, 0.0f, false, 1, 0 },
    WheelCase { "ExactlyPlusDeadZone", true, false, 0.01f, 0.0f, false, 0, 0 },
    WheelCase { "ExactlyMinusDeadZone", true, true, -0.01f, 0.0f, true, 0, 0 },
    WheelCase { "LightingButtonIgnoresUp", false, false, 0.0f, 0.5f, false, 0, 1 },
    WheelCase { "LightingButtonIgnoresDown", false, false, 0.0f, -0.5f, false, 0, 1 }),
    [] (const auto& info) { return std::string (info.param.name); });

// With wheelSwitches cleared, even a toggling button ignores both directions and hands both events
// to the panel.
TEST_F (ButtonOnPanel, AToggleThatOpensSomethingPassesTheWheelOn)
{
    makeToggling();
    button.wheelSwitches = false;
    for (const auto dy : { 0.5f, -0.5f })
    {
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = dy;
        button.mouseWheelMove (mouseEventOn (button, {}), wheel);
    }
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (clicks, 0);
    EXPECT_EQ (panel.wheelEvents, 2);
}

//======================================================================================================================
TEST (OrvaneButton, FrameCountDividesThePictureAndFallsBackToOne)
{
    // Counts of 0, -2 and 4 fall back to 1, so the button takes the whole 40 pixel picture. Two
    // frames of 41 give 20 because the division truncates, and 3 frames of 30 give 10.
    const struct { int frameCount; int side; int storedCount; int buttonSide; } rows[] = {
        { 0, 40, 1, 40 }, { 4, 40, 1, 40 }, { -2, 40, 1, 40 }, { 2, 40, 2, 20 }, { 2, 41, 2, 20 }, { 3, 30, 3, 10 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.frameCount);
        OrvaneButton button;
        button.frameCount = row.frameCount;
        button.setup (nullptr, picture (row.side, row.side, juce::Colours::grey), picture (row.side, row.side, juce::Colours::white), 7, 9);
        EXPECT_EQ (button.frameCount, row.storedCount);
        EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (7, 9, row.buttonSide, row.buttonSide));
    }

    OrvaneButton lighting;   // sized to the whole picture; the owner divides it itself
    lighting.frameCount = 2;
    lighting.setupWithoutParameter (picture (40, 30, juce::Colours::grey), picture (40, 30, juce::Colours::white), 3, 4, nullptr);
    EXPECT_EQ (lighting.getBounds(), juce::Rectangle<int> (3, 4, 40, 30));
}

TEST (OrvaneButton, StateFollowsTheParameterStrictlyAboveHalf)
{
    // The on state needs a value strictly above 0.5: 0.5 stays off while 0.5001 turns on. Each row
    // then moves the parameter across that line and checks that updateFromParameter flips the
    // state to match.
    const struct { float value; bool on; } rows[] = { { 0.5f, false }, { 0.5001f, true }, { 0.0f, false }, { 1.0f, true } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.value);
        krevo::test::PercentParameter parameter (row.value);
        OrvaneButton button;
        button.setup (&parameter, picture (20, 20, juce::Colours::grey), picture (20, 20, juce::Colours::white), 0, 0);
        EXPECT_EQ (button.getToggleState(), row.on);
        EXPECT_TRUE (button.lockable);
        EXPECT_EQ (button.getTitle(), "Test Knob");

        parameter.setValue (row.on ? 0.2f : 0.9f);
        button.updateFromParameter();
        EXPECT_EQ (button.getToggleState(), ! row.on);
    }
}

TEST (OrvaneButton, PaintsTheDownPictureOnlyWhileOn)
{
    OrvaneButton button;
    button.setup (nullptr, picture (20, 20, juce::Colours::red), picture (20, 20, juce::Colours::blue), 0, 0);
    button.setVisible (true);
    // The first picture (red) is drawn while off and the second (blue) while on; the lock badge
    // keeps its 13 pixel box at (2, 2) even while hidden.
    EXPECT_EQ (button.createComponentSnapshot (button.getLocalBounds()).getPixelAt (10, 10), juce::Colours::red);
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (button.createComponentSnapshot (button.getLocalBounds()).getPixelAt (10, 10), juce::Colours::blue);
    EXPECT_FALSE (button.lockBadge.isVisible());
    EXPECT_EQ (button.lockBadge.getBounds(), juce::Rectangle<int> (2, 2, 13, 13));
}

//======================================================================================================================
struct PressCase { const char* name; bool leftHanded; int held; int clicks; };
class ButtonPress : public ButtonOnPanel, public ::testing::WithParamInterface<PressCase> {};

// Only the main button clicks: left normally and right when leftHandedMouse is set. Ctrl on either
// cancels the click.
TEST_P (ButtonPress, OnlyTheMainButtonWithoutCtrlClicks)
{
    const auto& row = GetParam();
    makeLighting();
    button.leftHandedMouse = row.leftHanded;
    press (row.held);
    EXPECT_EQ (clicks, row.clicks);
    EXPECT_EQ (button.getToggleState(), row.clicks > 0);   // lit only by a press that clicks
    release (0);
}

INSTANTIATE_TEST_SUITE_P (Buttons, ButtonPress, ::testing::Values (
    PressCase { "Left", false, left, 1 },
    PressCase { "Right", false, right, 0 },
    PressCase { "CtrlLeft", false, left | ctrl, 0 },
    PressCase { "LeftHandedLeft", true, left, 0 },
    PressCase { "LeftHandedRight", true, right, 1 },
    PressCase { "LeftHandedCtrlRight", true, right | ctrl, 0 }),
    [] (const auto& info) { return std::string (info.param.name); });

// Each full press and release flips a toggling button and counts one click, so two presses return
// it to off with two clicks.
TEST_F (ButtonOnPanel, TogglingButtonFlipsOnEachPress)
{
    makeToggling();
    press (left);
    release (0);
    EXPECT_TRUE (button.getToggleState());
    press (left);
    release (0);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (clicks, 2);
}

TEST_F (ButtonOnPanel, LightGoesOutShortlyAfterEveryRelease)
{
    makeLighting();
    // Releases with nothing, Ctrl or the right button held all start the same timer. The lamp
    // stays lit right after the release and goes out no sooner than lightAfterReleaseMs, less one
    // millisecond of slack.
    for (const int heldOnRelease : { 0, int (ctrl), int (right) })
    {
        SCOPED_TRACE (heldOnRelease);
        press (left);
        EXPECT_EQ (clicks, 1);   // the click runs on the press
        clicks = 0;
        release (heldOnRelease);
        const auto released = juce::Time::getMillisecondCounterHiRes();
        EXPECT_TRUE (button.getToggleState());

        ASSERT_TRUE (krevo::test::pumpMessagesUntil ([this] { return ! button.getToggleState(); }));
        EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - released, OrvaneButton::lightAfterReleaseMs - 1);
    }
}

// A press made before the first release's timer fires keeps the lamp lit for three full delays
// while it is held; only the second release lets it go out.
TEST_F (ButtonOnPanel, QuickSecondPressStaysLitWhileHeld)
{
    makeLighting();
    press (left);
    release (0);
    press (left);
    krevo::test::pumpMessagesFor (3 * OrvaneButton::lightAfterReleaseMs);
    EXPECT_TRUE (button.getToggleState());
    release (0);
    EXPECT_TRUE (krevo::test::pumpMessagesUntil ([this] { return ! button.getToggleState(); }));
    EXPECT_EQ (clicks, 2);
}

// Neither Return nor Space clicks either kind of button, and keyPressed reports each key as
// unused. makeToggling reconfigures the same button that makeLighting set up.
TEST_F (ButtonOnPanel, ReturnNeverClicks)
{
    makeLighting();
    EXPECT_FALSE (button.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    makeToggling();
    EXPECT_FALSE (button.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (button.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_EQ (clicks, 0);
    EXPECT_FALSE (button.getToggleState());
}
} // namespace
