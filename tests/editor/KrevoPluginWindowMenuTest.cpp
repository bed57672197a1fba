// Menus need the keyboard focus of the display, so these tests run alone.
#include "tests/editor/WindowFixture.h"

namespace
{
using krevo::test::Window;

// Two editors share the desktop while the fixture's window shows its tempo menu. Destroying the
// other editor must leave that menu open as a child of this window. The fixture's own editor is
// then destroyed with the menu still showing, so that teardown path runs too.
TEST_F (Window, ClosingOneEditorLeavesAnotherEditorsMenuOpen)
{
    KrevoAudioProcessor otherProcessor;
    auto other = std::make_unique<KrevoProcessorEditor> (otherProcessor);
    // Both editors go on the desktop as real windows; the casts give the initializer list a single
    // element type.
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
    // Counts components added since the baseline, both inside the window and as new desktop
    // windows, so a menu opened in either place is seen; the next check then pins it inside the
    // window.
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

// For each of three menus, the rows of the shown menu must have, in order, the heights the
// window's look-and-feel reports as ideal for the menu's items.
TEST_F (Window, OptionsPatternAndTempoMenusTakeTheLookAndFeelsItemHeights)
{
    editor->addToDesktop (0);
    editor->setVisible (true);
    window().setWantsKeyboardFocus (true);
    window().grabKeyboardFocus();
    settle (50);

    auto& lookAndFeel = window().getLookAndFeel();
    const auto idealHeight = [&lookAndFeel] (const juce::PopupMenu::Item& item)
    {
        int width = 0, height = 0;
        // A standard item height of 0 is passed, so the expected height is the look-and-feel's own
        // choice rather than a fixed one.
        lookAndFeel.getIdealPopupMenuItemSize (item.text, item.isSeparator, 0, width, height);
        return height;
    };

    struct Opener
    {
        const char* name;
        std::function<void()> open;
        juce::PopupMenu& menu;
    };
    const Opener openers[] = {
        { "options", [this] { window().optionsButton.onClick(); }, window().optionsMenu },
        { "pattern", [this] { window().buttonClicked (&window().patternMenuButton); }, window().patternMenu },
        { "tempo", [this] { window().buttonClicked (&window().tempoMenuButton); }, window().tempoMenu },
    };
    for (const auto& opener : openers)
    {
        SCOPED_TRACE (opener.name);
        const auto childrenBefore = window().getNumChildComponents();
        opener.open();
        settle (200);
        ASSERT_EQ (window().getNumChildComponents(), childrenBefore + 1) << "the menu is open inside the window";
        // The menu is the child appended last, at index childrenBefore, and its own children are
        // taken as its item rows.
        const auto* shown = window().getChildComponent (childrenBefore);

        std::vector<int> expected, heights;
        for (juce::PopupMenu::MenuItemIterator it (opener.menu); it.next();)
            expected.push_back (idealHeight (it.getItem()));
        for (auto* item : shown->getChildren())
            heights.push_back (item->getHeight());
        EXPECT_EQ (heights, expected);

        // Closing it before the next row keeps that row's childrenBefore baseline free of this
        // menu.
        juce::PopupMenu::dismissAllActiveMenus();
        settle (200);
    }
}
} // namespace
