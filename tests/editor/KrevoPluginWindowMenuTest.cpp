// Menus need the keyboard focus of the display, so these tests run alone.
#include "tests/editor/WindowFixture.h"

namespace
{
using krevo::test::Window;

TEST_F (Window, ClosingOneEditorLeavesAnotherEditorsMenuOpen)
{
    KrevoAudioProcessor otherProcessor;
    auto other = std::make_unique<KrevoProcessorEditor> (otherProcessor);
    for (auto* shown : { static_cast<juce::Component*> (editor.get()), static_cast<juce::Component*> (other.get()) })
    {
        shown->addToDesktop (0);
        shown->setVisible (true);
    }

    // A menu stays open only while this process has the keyboard focus.
    window().setWantsKeyboardFocus (true);
    window().grabKeyboardFocus();
    settle (50);

    const auto childrenBefore = window().getNumChildComponents();
    const auto desktopBefore = juce::Desktop::getInstance().getNumComponents();
    const auto openMenus = [&] { return window().getNumChildComponents() - childrenBefore
                                        + juce::Desktop::getInstance().getNumComponents() - desktopBefore; };
    window().buttonClicked (&window().tempoMenuButton);
    settle (200);
    ASSERT_EQ (openMenus(), 1) << "the tempo menu is open";
    ASSERT_EQ (window().getNumChildComponents(), childrenBefore + 1) << "inside its window";

    other.reset();
    settle (200);
    EXPECT_EQ (window().getNumChildComponents(), childrenBefore + 1) << "the other editor went, this one's menu stays";

    editor.reset();   // with its menu open
    settle (200);
}
} // namespace
