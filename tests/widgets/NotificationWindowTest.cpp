/*
 * Tests the notification panel and its rows: card size for a number of rows, row separators, icon
 * choice from the type's words, which addresses open and exactly what reaches the browser, the
 * click count that closes the panel, and the darkened backdrop with card and hover colours. Panel
 * sizes a window like the main one, puts its top-right corner at the bell anchor, adds rows and
 * shows it. FakeXdgOpen stands in for the desktop handler and logs the addresses it receives.
 */
#include "widgets/NotificationWindow.h"

#include "tests/support/FakeXdgOpen.h"
#include "tests/support/MessagePump.h"
#include "widgets/NotificationWords.h"

#include <gtest/gtest.h>

#include <cstdlib>

using orvane::NotificationList;
using orvane::NotificationWindow;
using Entry = NotificationList::NotificationEntry;

namespace
{
const juce::Point<int> bellAnchor { 828, 28 };
const char* const accountPage = "https://www.quintelle.com/account/?source=pni";

// Sends a left press at (10, 10) in the target's own coordinates straight to its mouseDown.
void click (juce::Component& target)
{
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> at { 10.0f, 10.0f };
    target.mouseDown (juce::MouseEvent (source, at, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f,
                                        0.0f, &target, &target, now, at, now, 1, false));
}

/** A panel the size of the main window with its anchor at the bell, filled with rows. */
struct Panel
{
    explicit Panel (int rows, int clicksToClose = 1)
    {
        window.setBounds (0, 0, 912, 672);
        window.setTopRightCorner (bellAnchor.x, bellAnchor.y);

        for (int i = 0; i < rows; ++i)
            window.addNotification ("Title " + juce::String (i), "Text " + juce::String (i), "#", "news");

        window.showNotifications (clicksToClose);
    }

    bool fadedIn() { return krevo::test::pumpMessagesUntil ([this] { return window.getAlpha() >= 1.0f; }); }

    NotificationWindow window { 300 };
};

//======================================================================================================================
TEST (NotificationWindow, SizesTheCardForItsRows)
{
    // Zero or one row gives a 66-high card and from two rows on it stays 130, two 64-pixel rows
    // plus 2. Five rows make a 320-high list in a 122-high viewport, so the scroll bar shows and
    // the card widens from 290 to 300.
    const struct { int rows, cardHeight, cardWidth; bool scrollBar; } cases[] {
        { 0, 66, 290, false }, { 1, 66, 290, false }, { 2, 130, 290, false }, { 5, 130, 300, true },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.rows);
        Panel panel (row.rows);
        auto& w = panel.window;

        // The card rectangle sits half a pixel inside whole pixels and is one pixel smaller: its
        // left edge is 828 - 300 + 0.5 = 528.5, and its top is 52.5 below an anchor at y 28.
        EXPECT_EQ (w.getCardBounds(), juce::Rectangle<float> (528.5f, 52.5f, static_cast<float> (row.cardWidth - 1),
                                                              static_cast<float> (row.cardHeight - 1)));
        // The viewport sits 4 pixels inside the card's whole-pixel edges, (528 + 4, 52 + 4), and
        // is 8 shorter than the card.
        EXPECT_EQ (w.viewport.getBounds(), juce::Rectangle<int> (532, 56, 294, row.cardHeight - 8));
        EXPECT_EQ (w.list.getWidth(), 282);
        EXPECT_EQ (w.list.getHeight(), 64 * row.rows);
        EXPECT_EQ (w.viewport.isVerticalScrollBarShown(), row.scrollBar);
        EXPECT_FALSE (w.viewport.isHorizontalScrollBarShown());

        for (auto* entry : w.list.entries)
            EXPECT_EQ (entry->getWidth(), 282);
    }
}

TEST (NotificationWindow, OnlyTheLastRowHasNoSeparator)
{
    NotificationWindow window (300);
    window.setTopRightCorner (bellAnchor.x, bellAnchor.y);
    window.showNotifications (1);

    // Rows are 64 high, so a separator is looked for at y 61 in the middle of the row.
    const auto separatorDrawn = [] (Entry& entry)
    {
        const auto image = entry.createComponentSnapshot (entry.getLocalBounds(), false);
        return image.getPixelAt (entry.getWidth() / 2, 61).getAlpha() > 100;   // a 1-pixel line centred on y 61
    };

    window.addNotification ("First", "", "#", "news");
    ASSERT_EQ (window.list.entries.size(), 1);
    EXPECT_FALSE (separatorDrawn (*window.list.entries[0]));

    window.addNotification ("Second", "", "#", "news");
    // Adding a row gives the row before it a separator, so a row's separator depends on its place
    // in the list rather than being fixed when it was added.
    EXPECT_TRUE (separatorDrawn (*window.list.entries[0]));
    EXPECT_FALSE (separatorDrawn (*window.list.entries[1]));
    EXPECT_EQ (window.list.entries[1]->getY(), 64);

    window.clearNotifications();
    EXPECT_EQ (window.list.entries.size(), 0);
}

TEST (NotificationEntry, PicksTheIconFromTheTypesWords)
{
    // The icon follows the words in the type, ignoring case: download wins over empty in either
    // order, the placeholder type or Empty gives the placeholder, and anything else, even an empty
    // type, gives news.
    const struct { const char* type; Entry::Icon icon; } cases[] {
        { "download new", Entry::Icon::download }, { "DOWNLOAD", Entry::Icon::download },
        { "download empty", Entry::Icon::download }, { "empty download", Entry::Icon::download },
        { orvane::notificationWords::placeholderNotificationType, Entry::Icon::placeholder },
        { "Empty", Entry::Icon::placeholder }, { "news", Entry::Icon::news }, { "", Entry::Icon::news },
    };

    for (const auto& row : cases)
        EXPECT_EQ (Entry::iconFor (row.type), row.icon) << row.type;

    Entry entry;
    entry.setContent ("Title", "Text", "#", "download new");
    // setContent makes the icon a child of the row with a non-empty drawing.
    ASSERT_NE (entry.icon, nullptr);
    EXPECT_EQ (entry.icon->getParentComponent(), &entry);
    EXPECT_EQ (entry.icon->getDrawableBounds().isEmpty(), false);
}

TEST (NotificationEntry, OnlyWebAddressesGetTheHandAndOpen)
{
    // Only http or https addresses with something after the scheme count, whatever the scheme's
    // case; empty, "#", other schemes and shell text keep the normal cursor.
    const struct { const char* url; bool opens; } cases[] {
        { "", false }, { "#", false }, { "file:///etc/passwd", false }, { "javascript:alert(1)", false },
        { "$(touch opened)", false }, { "ftp://www.quintelle.com/", false }, { "https://", false },
        { accountPage, true }, { "HTTP://www.quintelle.com/news", true },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.url);
        Entry entry;
        entry.setContent ("Title", "Text", row.url, "news");
        EXPECT_EQ (entry.getMouseCursor() == juce::MouseCursor::PointingHandCursor, row.opens);
        EXPECT_EQ (entry.getMouseCursor() == juce::MouseCursor::NormalCursor, ! row.opens);
    }
}

TEST (NotificationEntry, AClickHandsExactlyTheAddressToTheBrowser)
{
    const krevo::test::FakeXdgOpen xdgOpen;
    // The temp file is only named, not created, so it exists afterwards only if something ran the
    // touch inside the address.
    const auto marker = juce::File::createTempFile ("opened");
    const auto injected = "https://www.quintelle.com/$(touch " + marker.getFullPathName() + ")";

    const struct { juce::String url; bool opens; } clicks[] {
        { "#", false }, { "$(touch " + marker.getFullPathName() + ")", false }, { injected, true }, { accountPage, true },
    };

    // One at a time: two detached handlers may append to the log in either order. The two that open come last,
    // so once they have logged, a stray handler started by the first two clicks has had its turn as well.
    for (const auto& row : clicks)
    {
        Entry entry;
        entry.setContent ("Title", "Text", row.url, "news");
        click (entry);
        if (row.opens)
        {
            EXPECT_TRUE (xdgOpen.waitForCall (row.url)) << row.url;
        }
    }

    // The log holds exactly the two web addresses, the injected one passed on character for
    // character, and nothing from the first two clicks.
    EXPECT_EQ (xdgOpen.calls(), juce::StringArray (injected, juce::String (accountPage)));
    EXPECT_FALSE (marker.exists());
}

TEST (NotificationWindow, ClosesAfterTheGivenNumberOfClicks)
{
    // Two rows, closing on the second click on the panel itself.
    Panel panel (2, 2);
    auto& w = panel.window;
    ASSERT_TRUE (panel.fadedIn());
    ASSERT_TRUE (w.isVisible());

    click (w);
    EXPECT_TRUE (w.isVisible());
    EXPECT_EQ (w.clickCount, 1);

    click (*w.list.entries[0]);   // a row's click is the row's own
    EXPECT_EQ (w.clickCount, 1);

    click (w);
    EXPECT_FALSE (w.isVisible());

    // Showing again sets the click count back to 0, and a count of 1 makes the first click close.
    w.showNotifications (1);
    EXPECT_EQ (w.clickCount, 0);
    ASSERT_TRUE (panel.fadedIn());
    click (w);
    EXPECT_FALSE (w.isVisible());
}

/** A white stand-in for the main window, so the darkening shows in a snapshot. */
struct WhiteBackground final : public juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
};

TEST (NotificationWindow, DarkensTheWindowAndDrawsTheCard)
{
    juce::LookAndFeel_V4 lookAndFeel;   // the product's look-and-feel gives rows this hover colour
    lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xffd2d2d2));
    WhiteBackground background;
    background.setLookAndFeel (&lookAndFeel);
    background.setBounds (0, 0, 912, 672);

    // Starts empty, adds three rows of different types and shows again, so the card is sized for
    // those rows.
    Panel panel (0);
    auto& w = panel.window;
    w.addNotification ("New Version Available: v.1.7", "Log in to your account to download the new version.",
                       accountPage, "download new");
    w.addNotification ("News", "A longer text that needs more than one line inside the card to be read whole.",
                       "#", "news");
    w.addNotification ("No notifications", "Nothing new.", "#", orvane::notificationWords::placeholderNotificationType);
    w.showNotifications (1);
    background.addAndMakeVisible (w);
    ASSERT_TRUE (panel.fadedIn());

    // Marks the first row hovered directly, so the snapshot shows the hover colour with no mouse.
    w.list.entries[0]->isHovered = true;
    const auto image = background.createComponentSnapshot (background.getLocalBounds(), false);

    // When the variable is set the snapshot is also written out as a PNG for viewing; the checks
    // below do not depend on it.
    if (const auto* folder = std::getenv ("KREVO_SNAPSHOT_DIR"))
    {
        const auto file = juce::File (folder).getChildFile ("notification-panel.png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        if (out.openedOk())
            juce::PNGImageFormat().writeImageToStream (image, out);
    }

    // A pixel is a neutral grey when red equals blue and red is within 3 of the target; white
    // darkened by 0.45 gives 255 × 0.55 ≈ 140.
    const auto near = [] (juce::Colour c, int grey) { return std::abs (c.getRed() - grey) <= 3 && c.getRed() == c.getBlue(); };
    EXPECT_TRUE (near (image.getPixelAt (100, 400), 140)) << image.getPixelAt (100, 400).toDisplayString (true);   // white darkened by 0.45
    EXPECT_TRUE (near (image.getPixelAt (800, 175), 207)) << image.getPixelAt (800, 175).toDisplayString (true);   // the card, below the rows
    // (700, 110) lies in the first row, which fills y 56 to 120 of the viewport.
    EXPECT_GT (image.getPixelAt (700, 110).getRed(), 209);   // the hovered row is a shade lighter than the card (207)
    // Detaches the local look-and-feel before it is destroyed.
    background.setLookAndFeel (nullptr);
}
} // namespace
