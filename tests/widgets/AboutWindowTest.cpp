/*
 * Drives the About box through hand-made left presses and checks its placement, labels, the click
 * count that decides when it closes, the bubble whose text follows the number of logo clicks, its
 * change messages and what it paints. The fixture puts the box in a 912 x 672 window with a light
 * look-and-feel and shows it closing on one press. Tests then press at fixed offsets from the
 * panel's top-left corner, so every offset rests on the panel layout pinned by
 * SitsInTheMiddleOfTheWindow and LogoZoneIncludesItsEdges.
 */
#include "widgets/AboutWindow.h"

#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
// The bubble holds this text until the logo's sixth click, and again after the box is reopened,
// which starts the logo count over.
const juce::String firstText ("You are uncommonly curious!");

// Counts broadcasts from the bubble; a count only moves once pending messages are dispatched.
struct ChangeCounter final : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

/** The About box in a main window of 912 x 672, shown and ready for presses. */
class AboutBox : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.setSize (912, 672);
        window.addChildComponent (about);
        // Cleared again in TearDown, so the box holds no pointer to the look-and-feel once the
        // test is over.
        about.setLookAndFeel (&light);
        about.setBounds (window.getLocalBounds());
        // A count of 1 makes the first press outside the logo close the box; tests needing another
        // count call showWindow again.
        about.showWindow (1);
    }

    void TearDown() override { about.setLookAndFeel (nullptr); }

    /** A left press at p (About coordinates), delivered as the framework would: to the component under it and to
        the About box as the bubble's mouse listener. */
    void press (juce::Point<int> p)
    {
        // The deepest child under p gets the press, or the About box itself where no child lies
        // there.
        auto* hit = about.getComponentAt (p);
        ASSERT_NE (hit, nullptr);
        const auto local = hit->getLocalPoint (&about, p).toFloat();
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), local,
                                      juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, hit, hit,
                                      juce::Time::getCurrentTime(), local, juce::Time::getCurrentTime(), 1, false);
        // The child sees the press first and the About box second, as its mouse listener would; a
        // press that lands on the box itself is not sent twice.
        hit->mouseDown (event);
        if (hit != &about)
            about.mouseDown (event);
    }

    /** 'L' logo, 'B' where the bubble sits, 'O' outside the panel, 'P' on the panel below the logo. */
    void play (const juce::String& presses)
    {
        // (120, 35) lies inside the logo zone, x 0 to 240 and y 11 to 59; (-300, -150) from the
        // box at (336, 186) lands at (36, 36), outside the panel.
        const auto box = about.getBoxPosition();
        for (const auto c : presses)
            press (box + (c == 'L' ? juce::Point<int> (120, 35) : c == 'B' ? juce::Point<int> (120, 97)
                          : c == 'P' ? juce::Point<int> (120, 200) : juce::Point<int> (-300, -150)));
    }

    juce::LookAndFeel_V4 light { juce::LookAndFeel_V4::getLightColourScheme() };
    juce::Component window;
    AboutWindow about;
};

TEST_F (AboutBox, SitsInTheMiddleOfTheWindow)
{
    EXPECT_EQ (about.getBoxPosition(), juce::Point<int> (336, 186));
    EXPECT_TRUE (about.isVisible());
    EXPECT_FALSE (about.getBubble().isShown());
}

TEST_F (AboutBox, ShowsProductVersionAndCredits)
{
    EXPECT_EQ (about.getLabel (0).getText(), "Krevo");
    EXPECT_TRUE (about.getLabel (0).getFont().isBold());
    EXPECT_EQ (about.getLabel (1).getText(), "Version 1.6.2 (build " + AboutWindow::getBuildText() + ")");
    // The build text is exactly four lowercase hex digits.
    EXPECT_EQ (AboutWindow::getBuildText().length(), 4);
    EXPECT_TRUE (AboutWindow::getBuildText().containsOnly ("0123456789abcdef"));
    EXPECT_EQ (about.getLabel (2).getText(), "DSP & Code");
    EXPECT_TRUE (about.getLabel (3).getText().contains ("Quintelle"));
    EXPECT_TRUE (about.getLabel (8).getText().startsWith (juce::CharPointer_UTF8 ("\xc2\xa9")));
    EXPECT_TRUE (about.getLabel (8).getText().contains ("Quintelle"));
    EXPECT_EQ (about.getLabel (8).getBounds(), juce::Rectangle<int> (336, 186 + 267, 240, 22));
}

// One press sequence: clicksToClose goes to showWindow, presses are split on "|" with "S"
// reopening the box, and the rest are the expected state afterwards.
struct ClickCase
{
    const char* name;
    int clicksToClose;
    juce::String presses;
    bool open, bubbleShown;
    const char* bubbleText;
    int logoClicks;
};

class AboutClicks : public AboutBox, public ::testing::WithParamInterface<ClickCase> {};

TEST_P (AboutClicks, CountTowardsTheBubbleOrClosing)
{
    const auto& c = GetParam();
    about.showWindow (c.clicksToClose);
    // L (6) + "|S|" + L (3), for example, plays six logo presses, reopens with the same count,
    // then plays three more.
    for (const auto& part : juce::StringArray::fromTokens (c.presses, "|", ""))
        part == "S" ? about.showWindow (c.clicksToClose) : play (part);

    EXPECT_EQ (about.isVisible(), c.open);
    EXPECT_EQ (about.getBubble().isShown(), c.bubbleShown);
    EXPECT_EQ (about.getBubble().getText(), juce::String (c.bubbleText));
    EXPECT_EQ (about.getLogoClickCount(), c.logoClicks);
}

const auto L = [] (int n) { return juce::String::repeatedString ("L", n); };

// Logo presses never count towards closing: in ThreeOfThree the presses O, L, O, L, P give closing
// presses 1, 2 and 3 and two logo clicks. A hidden bubble's text still follows the logo count, and
// a press where the hidden bubble was counts as outside the logo and closes. A count of zero or
// below behaves like 1.
INSTANTIATE_TEST_SUITE_P (Sequences, AboutClicks, ::testing::Values (
    ClickCase { "OutsideCloses", 1, "O", false, false, firstText.toRawUTF8(), 0 },
    ClickCase { "PanelCloses", 1, "P", false, false, firstText.toRawUTF8(), 0 },
    ClickCase { "LogoNeverCloses", 1, L (3), true, false, firstText.toRawUTF8(), 3 },
    ClickCase { "FourthShowsBubble", 1, L (4), true, true, firstText.toRawUTF8(), 4 },
    ClickCase { "SixthBreaksTheLine", 1, L (6), true, true, "Look behind you,\na Three-Headed Monkey!", 6 },
    ClickCase { "Eighth", 1, L (8), true, true, "Banana Hammock.", 8 },
    ClickCase { "Tenth", 1, L (10), true, true, "What happens if you\nclick it 42 times?", 10 },
    ClickCase { "ThirtyEighth", 1, L (38), true, true, "The answer is...", 38 },
    ClickCase { "FortySecondAndOn", 1, L (50), true, true, "42", 50 },
    ClickCase { "BubbleHidesWithoutClosing", 1, L (4) + "B", true, false, firstText.toRawUTF8(), 4 },
    ClickCase { "HiddenBubbleStillChangesText", 1, L (4) + "B" + L (4), true, false, "Banana Hammock.", 8 },
    ClickCase { "WhereTheHiddenBubbleWasCloses", 1, L (4) + "BB", false, false, firstText.toRawUTF8(), 4 },
    ClickCase { "ReopeningStartsAgain", 1, L (6) + "|S|" + L (3), true, false, firstText.toRawUTF8(), 3 },
    ClickCase { "ThirdPressClosesOnThree", 3, "OO", true, false, firstText.toRawUTF8(), 0 },
    ClickCase { "ThreeOfThree", 3, "OLOLP", false, false, firstText.toRawUTF8(), 2 },
    ClickCase { "ZeroCountsAsOne", 0, "O", false, false, firstText.toRawUTF8(), 0 },
    ClickCase { "NegativeCountsAsOne", -4, "O", false, false, firstText.toRawUTF8(), 0 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (AboutBox, LogoZoneIncludesItsEdges)
{
    // Both edges of the logo zone count: (0, 11) and (240, 59) are logo, while one pixel above, to
    // the right or below is not.
    struct Spot { const char* name; int x, y; bool logo; };
    const Spot spots[] = { { "TopLeft", 0, 11, true }, { "BottomRight", 240, 59, true }, { "Above", 0, 10, false },
                           { "RightOf", 241, 59, false }, { "Below", 120, 60, false } };

    for (const auto& spot : spots)
    {
        SCOPED_TRACE (spot.name);
        // Reopening with a count of 1 before each spot means a miss closes the box, so visibility
        // must equal whether the spot was logo.
        about.showWindow (1);
        press (about.getBoxPosition() + juce::Point<int> (spot.x, spot.y));
        EXPECT_EQ (about.getLogoClickCount(), spot.logo ? 1 : 0);
        EXPECT_EQ (about.isVisible(), spot.logo);
    }
}

TEST_F (AboutBox, BubbleTellsWhenItShowsAndHides)
{
    ChangeCounter changes;
    about.getBubble().addChangeListener (&changes);

    play (L (4));
    // Change messages are sent asynchronously, so they are flushed before the counter is read.
    about.getBubble().dispatchPendingMessages();
    EXPECT_EQ (changes.count, 1);

    play ("B");
    about.getBubble().dispatchPendingMessages();
    EXPECT_EQ (changes.count, 2);

    // Reopening while the bubble is already hidden sends nothing; reopening while it shows hides
    // it and sends one, so the count goes 1 (shown), 2 (hidden by B), 3 (shown), 4 (hidden by
    // reopening).
    about.showWindow (1);
    play (L (4));
    about.getBubble().dispatchPendingMessages();
    about.showWindow (1);
    about.getBubble().dispatchPendingMessages();
    EXPECT_EQ (changes.count, 4);
    about.getBubble().removeChangeListener (&changes);
}

TEST_F (AboutBox, PaintsOnlyThePanel)
{
    // The box fades in, so pixels are only read once its alpha reaches 1.
    ASSERT_TRUE (krevo::test::pumpMessagesUntil ([this] { return about.getAlpha() == 1.0f; }));
    const auto image = about.createComponentSnapshot (about.getLocalBounds());
    const auto box = about.getBoxPosition();

    // Left of the panel the snapshot stays fully transparent: nothing is drawn behind the panel.
    EXPECT_EQ (image.getPixelAt (box.x - 5, box.y + 150).getAlpha(), 0);
    const auto panel = image.getPixelAt (box.x + 3, box.y + 150);
    // The panel is a slightly see-through neutral grey: alpha near 242, red near 0xd2 and red
    // equal to blue.
    EXPECT_NEAR (panel.getAlpha(), 242, 1);
    EXPECT_NEAR (panel.getRed(), 0xd2, 1);
    EXPECT_EQ (panel.getRed(), panel.getBlue());

    // the logo's ring is drawn in the label colour across the logo area
    int darkPixels = 0;
    // Counts dark pixels across the logo zone, the same rectangle LogoZoneIncludesItsEdges pins.
    for (int y = box.y + 11; y < box.y + 59; ++y)
        for (int x = box.x; x < box.x + 240; ++x)
            darkPixels += image.getPixelAt (x, y).getBrightness() < 0.3f ? 1 : 0;
    EXPECT_GT (darkPixels, 200);
}
} // namespace
