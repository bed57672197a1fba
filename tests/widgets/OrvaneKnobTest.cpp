/*
 * Exercises OrvaneKnob, a rotary slider that draws one frame of a vertical filmstrip, takes its
 * text and default from a bound parameter, and answers a press with a drag, a lock menu, a text
 * editor or a reset depending on the buttons and modifiers held. KnobOnPanel builds the knob the
 * way a window would and logs the action messages it broadcasts. Helpers find open menu windows
 * among the panel's children and steer the lock submenu with key presses. Each strip frame is a
 * flat colour chosen by its index, so one snapshot pixel tells which frame was drawn.
 */
#include "widgets/OrvaneKnob.h"

#include "tests/widgets/WidgetTestSupport.h"
#include "widgets/KnobValueEditor.h"
#include "widgets/LiveModifiers.h"
#include "widgets/LockMessages.h"
#include "widgets/OrvaneLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using orvane::LiveModifiers;
using orvane::OrvaneKnob;
using krevo::test::mouseEventOn;

constexpr int numFrames = 65, frameSide = 10;
constexpr auto left = juce::ModifierKeys::leftButtonModifier;
constexpr auto right = juce::ModifierKeys::rightButtonModifier;
constexpr auto ctrl = juce::ModifierKeys::ctrlModifier;
constexpr auto alt = juce::ModifierKeys::altModifier;
constexpr auto shift = juce::ModifierKeys::shiftModifier;

// Red rises by 3 and green falls by 3 per frame while blue stays at 77, so frames 0 to 64 each get
// a distinct colour; frame 64 is (192, 63, 77).
juce::Colour frameColour (int frame)
{
    return juce::Colour (static_cast<juce::uint8> (frame * 3), static_cast<juce::uint8> (255 - frame * 3), 77);
}

/** numFrames frames of frameSide x frameSide, each a flat colour that names its frame. */
juce::Image numberedStrip (int frames = numFrames)
{
    juce::Image strip (juce::Image::ARGB, frameSide, frameSide * frames, true);
    for (int i = 0; i < frames; ++i)
        strip.clear ({ 0, i * frameSide, frameSide, frameSide }, frameColour (i));
    return strip;
}

/** Popup menus open now (each menu window is modal). */
int openMenus()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents();
}

/** The frame the knob shows, -1 when it draws nothing. */
int shownFrame (OrvaneKnob& knob)
{
    // The sample sits in the middle of the knob's square, where only the drawn frame's colour can
    // appear. A transparent pixel means nothing was drawn, and -2 means a colour that matches no
    // frame.
    const auto pixel = knob.createComponentSnapshot (knob.getLocalBounds()).getPixelAt (frameSide / 2, frameSide / 2);
    if (pixel.getAlpha() == 0)
        return -1;
    for (int i = 0; i < 100; ++i)
        if (frameColour (i) == pixel)
            return i;
    return -2;
}

/** A set-up knob on a panel, as the window makes it, with the look-and-feel and a message log. */
class KnobOnPanel : public ::testing::Test
{
protected:
    // The look-and-feel goes on the panel before the knob is added, and the knob takes the
    // parameter's value without notification. The log listener is added last, so nothing done
    // during set-up reaches it.
    void SetUp() override
    {
        panel.setLookAndFeel (&lookAndFeel);
        panel.setSize (300, 300);
        panel.addAndMakeVisible (*knob);
        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob->setFilmstrip (numberedStrip(), numFrames, false);
        knob->setBounds (100, 100, frameSide, frameSide);
        knob->setKnobRange (0.0, 1.0, 0.001);
        knob->setParameter (&parameter);
        knob->setValue (parameter.getValue(), juce::dontSendNotification);
        knob->setDoubleClickReturnValue (true, parameter.getDefaultValue(), juce::ModifierKeys::altModifier);
        knob->lockable = true;
        knob->addActionListener (&log);
    }

    // Open menus are dismissed and messages pumped so that their asynchronous closing finishes
    // while the knob still exists. The reset does nothing when a test has already destroyed the
    // knob, and the panel's look-and-feel is cleared only after the knob is gone.
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        krevo::test::pumpMessagesFor (20);
        knob.reset();
        panel.setLookAndFeel (nullptr);
    }

    void press (int held)
    {
        const LiveModifiers::ScopedOverride live ((juce::ModifierKeys (held)));
        knob->mouseDown (mouseEventOn (*knob, juce::ModifierKeys (held)));
    }

    void release()
    {
        const LiveModifiers::ScopedOverride live ((juce::ModifierKeys()));
        knob->mouseUp (mouseEventOn (*knob, {}));
    }

    /** The menu windows open now, main menu first. */
    std::vector<juce::Component*> menuWindows()
    {
        // Any visible panel child other than the knob counts as a menu window; this works only
        // because the menus open inside the knob's parent rather than on the desktop.
        std::vector<juce::Component*> windows;
        for (auto* child : panel.getChildren())
            if (child != knob.get() && child->isVisible())
                windows.push_back (child);
        return windows;
    }

    /** Picks the first item of the lock submenu with the keyboard, as a user could. */
    void chooseFirstLockItem()
    {
        // Down highlights the main menu's only item, Parameter Lock, and Right opens its submenu
        // as a second window. Return then picks the submenu's first entry, which is Lock on an
        // unlocked knob and Unlock on a locked one.
        ASSERT_EQ (menuWindows().size(), 1u);
        auto* mainMenu = menuWindows().front();
        mainMenu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        mainMenu->keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
        ASSERT_EQ (menuWindows().size(), 2u);
        menuWindows().back()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    }

    orvane::OrvaneLookAndFeel lookAndFeel;
    juce::Component panel;
    // Value 0.8 and default 0.25: KnobPress expects 0.25 only after an Alt press, so these two
    // numbers tell a reset from an untouched knob.
    krevo::test::PercentParameter parameter { 0.8f, 0.25f };
    std::unique_ptr<OrvaneKnob> knob = std::make_unique<OrvaneKnob>();
    krevo::test::MessageLog log;
};

//======================================================================================================================
TEST_F (KnobOnPanel, ValueChoosesTheFrameOfTheStrip)
{
    // The frame is the value times 64 (numFrames - 1), rounded down: 0.5 gives 32, 0.999 gives
    // 63.936 and shows 63, and 0.001 gives 0.064 and shows 0.
    const struct { double value; int frame; } rows[] = { { 0.0, 0 }, { 0.5, 32 }, { 0.999, 63 }, { 1.0, 64 }, { 0.001, 0 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.value);
        knob->setValue (row.value, juce::dontSendNotification);
        EXPECT_EQ (shownFrame (*knob), row.frame);
    }
}

TEST (OrvaneKnob, BadStripsAndRangesDrawSafely)
{
    // A missing picture, a frame count of zero or below, or a strip too short for its count draws
    // nothing. A single frame, or a knob whose range was never set, shows frame 0 even at the
    // value 0.7.
    const struct { const char* name; juce::Image strip; int frames; bool setRange; int frame; } rows[] = {
        { "NoPicture", juce::Image(), numFrames, true, -1 },
        { "NoFrames", numberedStrip(), 0, true, -1 },
        { "NegativeFrames", numberedStrip(), -4, true, -1 },
        { "StripShorterThanItsCount", numberedStrip (1).rescaled (frameSide, 5), numFrames, true, -1 },
        { "RangeNeverSet", numberedStrip(), numFrames, false, 0 },
        { "SingleFrame", numberedStrip (1), 1, true, 0 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        OrvaneKnob knob;
        knob.setBounds (0, 0, frameSide, frameSide);
        knob.setVisible (true);
        knob.setFilmstrip (row.strip, row.frames, false);
        if (row.setRange)
            knob.setKnobRange (0.0, 1.0, 0.001);
        knob.setValue (0.7, juce::dontSendNotification);
        EXPECT_EQ (shownFrame (knob), row.frame);
    }

    OrvaneKnob empty;   // a range of no width shows the first frame
    empty.setBounds (0, 0, frameSide, frameSide);
    empty.setFilmstrip (numberedStrip(), numFrames, false);
    empty.setKnobRange (0.4, 0.4, 0.0);
    EXPECT_EQ (shownFrame (empty), 0);
}

// Without a parameter the text is na. A later setParameter (nullptr) leaves an earlier binding in
// place, and bound text shows the value as a whole percent.
TEST (OrvaneKnob, TextComesFromItsParameter)
{
    OrvaneKnob knob;
    EXPECT_EQ (knob.getTextFromValue (0.3), "na");
    knob.setParameter (nullptr);
    EXPECT_EQ (knob.getTextFromValue (0.3), "na");

    krevo::test::PercentParameter parameter (0.0f);
    knob.setParameter (&parameter);
    knob.setParameter (nullptr);   // keeps the binding
    EXPECT_EQ (knob.getParameter(), &parameter);
    EXPECT_EQ (knob.getTextFromValue (0.25), "25%");
    EXPECT_EQ (knob.getTextFromValue (1.0), "100%");   // at most four characters
}

//======================================================================================================================
TEST_F (KnobOnPanel, RightPressOffersTheLockMenu)
{
    // The menu is read back from getContextMenu after the press has opened it. It holds one top
    // item with a submenu: Lock (ID 1) or Unlock (ID 2) depending on the lock state, then Lock All
    // and Unlock All. Opening and dismissing the menu sends no message.
    for (const auto locked : { false, true })
    {
        SCOPED_TRACE (locked);
        knob->locked = locked;
        press (right);
        release();
        EXPECT_EQ (openMenus(), 1);

        std::vector<std::pair<int, juce::String>> top, lockMenu;
        const juce::PopupMenu* subMenu = nullptr;
        for (juce::PopupMenu::MenuItemIterator it (knob->getContextMenu()); it.next();)
        {
            top.emplace_back (it.getItem().itemID, it.getItem().text);
            subMenu = it.getItem().subMenu.get();
        }
        ASSERT_EQ (top.size(), 1u);
        EXPECT_EQ (top[0].second, "Parameter Lock");
        ASSERT_NE (subMenu, nullptr);

        for (juce::PopupMenu::MenuItemIterator it (*subMenu); it.next();)
            if (! it.getItem().isSeparator)
                lockMenu.emplace_back (it.getItem().itemID, it.getItem().text);
        const std::vector<std::pair<int, juce::String>> expected {
            locked ? std::pair<int, juce::String> { 2, "Unlock" } : std::pair<int, juce::String> { 1, "Lock" },
            { 3, "Lock All" }, { 4, "Unlock All" } };
        EXPECT_EQ (lockMenu, expected);

        juce::PopupMenu::dismissAllActiveMenus();
        krevo::test::pumpMessagesUntil ([] { return openMenus() == 0; });
    }
    EXPECT_TRUE (log.messages.isEmpty());
}

TEST_F (KnobOnPanel, LockShowsTheBadgeAndTellsTheOwnerOnce)
{
    press (right);
    release();
    chooseFirstLockItem();
    // The answer arrives asynchronously, so messages are pumped until it comes and then for 50 ms
    // more, to show it is sent only once.
    ASSERT_TRUE (krevo::test::pumpMessagesUntil ([this] { return log.messages.size() >= 1; }));
    krevo::test::pumpMessagesFor (50);

    EXPECT_EQ (log.messages, juce::StringArray (orvane::lockUpdateMessage));
    EXPECT_TRUE (knob->locked);
    EXPECT_TRUE (knob->randomizeLocked);
    EXPECT_TRUE (knob->lockBadge.isVisible());
    EXPECT_EQ (knob->lockBadge.getBounds(), juce::Rectangle<int> (2, 2, 13, 13));
    EXPECT_EQ (log.messages[0], "LockParameterUpdate");

    log.messages.clear();   // and Unlock undoes it
    press (right);
    release();
    chooseFirstLockItem();
    ASSERT_TRUE (krevo::test::pumpMessagesUntil ([this] { return log.messages.size() >= 1; }));
    // The same first submenu entry is now Unlock, and choosing it clears the lock, the randomize
    // lock and the badge.
    EXPECT_FALSE (knob->locked || knob->randomizeLocked || knob->lockBadge.isVisible());
}

TEST_F (KnobOnPanel, KnobDeletedBeforeItsMenuAnswersIsLeftAlone)
{
    // The knob is destroyed after the choice is made but before its answer is delivered; the late
    // answer then sends nothing, and no menu stays open.
    press (right);
    release();
    chooseFirstLockItem();   // the answer is on its way
    knob.reset();
    krevo::test::pumpMessagesFor (100);
    EXPECT_TRUE (log.messages.isEmpty());
    EXPECT_EQ (openMenus(), 0);
}

TEST_F (KnobOnPanel, MenuLivesInTheParentTheKnobHasWhenItOpens)
{
    juce::Component otherPanel;   // moving a knob brings no look-and-feel callback
    otherPanel.setLookAndFeel (&lookAndFeel);
    otherPanel.setSize (300, 300);
    OrvaneKnob moved;
    moved.lockable = true;
    otherPanel.addAndMakeVisible (moved);
    moved.setBounds (10, 10, 20, 20);

    const LiveModifiers::ScopedOverride live ((juce::ModifierKeys (right)));
    moved.mouseDown (mouseEventOn (moved, juce::ModifierKeys (right)));
    EXPECT_EQ (openMenus(), 1);
    // Two children means the moved knob plus a menu window inside otherPanel, so the menu follows
    // the parent the knob has at press time.
    EXPECT_EQ (otherPanel.getNumChildComponents(), 2);   // not a desktop window
    juce::PopupMenu::dismissAllActiveMenus();
    krevo::test::pumpMessagesUntil ([] { return openMenus() == 0; });
    otherPanel.setLookAndFeel (nullptr);
}

TEST_F (KnobOnPanel, NonLockableKnobIgnoresTheRightButton)
{
    // With lockable cleared, a right press neither opens the menu nor starts a drag, and an 80
    // pixel upward drag leaves the value where it was.
    knob->lockable = false;
    const auto before = knob->getValue();
    press (right);
    knob->mouseDrag (mouseEventOn (*knob, juce::ModifierKeys (right), { 5.0f, -80.0f }));
    EXPECT_FALSE (knob->mouseIsDown);   // the window's refresh keeps following the parameter
    release();
    EXPECT_EQ (openMenus(), 0);
    EXPECT_EQ (knob->getValue(), before);
}

//======================================================================================================================
struct KnobPressCase { const char* name; bool leftHanded; int held; bool drags; bool menu; bool toDefault; };
class KnobPress : public KnobOnPanel, public ::testing::WithParamInterface<KnobPressCase> {};

// The main button drags, even with Ctrl held; the other button opens the lock menu. Alt with
// either button returns to the default without dragging, and Shift opens the text editor instead.
// leftHandedMouse swaps which physical button is the main one.
TEST_P (KnobPress, RoutesThePressByWhatIsHeld)
{
    const auto& row = GetParam();
    knob->leftHandedMouse = row.leftHanded;
    press (row.held);

    // mouseIsDown is set only by a press that starts a drag, and the release must clear it.
    EXPECT_EQ (knob->mouseIsDown, row.drags);
    EXPECT_EQ (openMenus(), row.menu ? 1 : 0);
    EXPECT_DOUBLE_EQ (knob->getValue(), row.toDefault ? 0.25 : 0.8);

    release();
    EXPECT_FALSE (knob->mouseIsDown);
}

INSTANTIATE_TEST_SUITE_P (Knobs, KnobPress, ::testing::Values (
    KnobPressCase { "Left", false, left, true, false, false },
    KnobPressCase { "CtrlLeftStillDrags", false, left | ctrl, true, false, false },
    KnobPressCase { "Right", false, right, false, true, false },
    KnobPressCase { "AltReturnsToDefault", false, left | alt, false, false, true },
    KnobPressCase { "AltRightReturnsToDefault", false, right | alt, false, false, true },
    KnobPressCase { "ShiftOpensTheEditor", false, left | shift, false, false, false },
    KnobPressCase { "LeftHandedLeftOpensTheMenu", true, left, false, true, false },
    KnobPressCase { "LeftHandedRightDrags", true, right, true, false, false }),
    [] (const auto& info) { return std::string (info.param.name); });

// Every entry sends the name message, including a repeated entry and one from a knob with no
// parameter. The broadcaster delivers asynchronously, so messages are pumped until all three
// arrive.
TEST_F (KnobOnPanel, EveryEntrySendsTheKnobName)
{
    knob->mouseEnter (mouseEventOn (*knob, {}));
    knob->mouseEnter (mouseEventOn (*knob, {}));
    OrvaneKnob unbound;
    unbound.addActionListener (&log);
    unbound.mouseEnter (mouseEventOn (unbound, {}));
    ASSERT_TRUE (krevo::test::pumpMessagesUntil ([this] { return log.messages.size() >= 3; }));
    EXPECT_EQ (log.messages, juce::StringArray ("OrvaneKnobName", "OrvaneKnobName", "OrvaneKnobName"));
}

//======================================================================================================================
/** Counts the change gestures the value editor wraps around its writes. */
struct GestureLog final : public juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float newValue) override { values.push_back (newValue); }
    void parameterGestureChanged (int, bool starting) override { gestures.push_back (starting); }
    std::vector<float> values;
    std::vector<bool> gestures;
};

// The editor is 50 by 28, centred on the knob's middle at x 115 (so its left edge is at 90) and
// placed 5 pixels below the knob's bottom edge at 130 (so its top is at 135). It shows the current
// value fully selected.
TEST_F (KnobOnPanel, ShiftPressEditsTheValueAsText)
{
    knob->setBounds (100, 100, 30, 30);
    press (left | shift);
    release();
    auto* editor = knob->getValueEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getParentComponent(), &panel);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (90, 135, 50, 28));   // centred under the knob
    EXPECT_EQ (editor->getTextEditor().getText(), "80%");
    EXPECT_EQ (editor->getTextEditor().getHighlightedText(), "80%");

    GestureLog gestures;
    parameter.addListener (&gestures);
    editor->getTextEditor().setText ("loud");   // not a value: nothing changes
    editor->applyText();
    EXPECT_FLOAT_EQ (parameter.getValue(), 0.8f);
    EXPECT_TRUE (gestures.gestures.empty());

    // A valid entry is written as one value inside a single begin-and-end gesture; the knob
    // follows it, and the text is shown again in the parameter's own format.
    editor->getTextEditor().setText ("40");
    editor->applyText();
    EXPECT_FLOAT_EQ (parameter.getValue(), 0.4f);
    EXPECT_EQ (gestures.gestures, (std::vector<bool> { true, false }));
    EXPECT_EQ (gestures.values, std::vector<float> { 0.4f });
    EXPECT_DOUBLE_EQ (knob->getValue(), 0.4);
    EXPECT_EQ (editor->getTextEditor().getText(), "40%");
    parameter.removeListener (&gestures);

    // hideAfter hides the editor only once its delay has passed, which needs the message loop
    // running.
    editor->hideAfter (10);
    ASSERT_TRUE (krevo::test::pumpMessagesUntil ([editor] { return ! editor->isVisible(); }));
}

TEST_F (KnobOnPanel, KnobWithoutAWindowOpensNoEditor)
{
    // The editor goes into the knob's parent, so a knob that has no parent gets no editor from a
    // Shift press.
    OrvaneKnob alone;
    alone.setParameter (&parameter);
    const LiveModifiers::ScopedOverride live ((juce::ModifierKeys (left | shift)));
    alone.mouseDown (mouseEventOn (alone, juce::ModifierKeys (left | shift)));
    EXPECT_EQ (alone.getValueEditor(), nullptr);
}
} // namespace
