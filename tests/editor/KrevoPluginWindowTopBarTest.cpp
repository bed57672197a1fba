// The top bar's notification bell.
#include "tests/editor/WindowFixture.h"
#include "tests/support/MouseEvents.h"

namespace
{
using krevo::test::Window;

TEST_F (Window, AWheelOverTheBellNeverOpensOrClosesThePanel)
{
    auto& bell = window().notificationsButton;
    const auto turn = [&bell] (float dy)
    {
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = dy;
        bell.mouseWheelMove (krevo::test::mouseEventOn (bell, {}), wheel);
    };

    turn (0.5f);
    settle();
    EXPECT_FALSE (window().notificationWindow.isVisible());
    EXPECT_FALSE (bell.getToggleState());

    bell.setToggleState (true, juce::sendNotificationSync); // a click
    settle();
    ASSERT_TRUE (window().notificationWindow.isVisible());
    turn (-0.5f);
    turn (0.5f);
    settle();
    EXPECT_TRUE (window().notificationWindow.isVisible());
    EXPECT_TRUE (bell.getToggleState());
}
} // namespace
