/*
 * Drives the notification overlay. The owner sets an anchor, fills the list and calls
 * showNotifications, which sizes the card for the number of rows and fades the overlay in. resized
 * works out the card's position from the anchor and lays the viewport and list inside it, so the
 * anchor and the panel height must be set before it runs for the layout to match. Every click that
 * reaches the overlay counts toward clicksToClose.
 */
#include "widgets/NotificationWindow.h"

namespace orvane
{
namespace
{
const juce::Colour cardColour { 0xffd2d2d2 };
constexpr float cornerSize = 7.0f;
constexpr int anchorGap = 24;
constexpr int scrollBarThickness = 12;
constexpr int rowsForScrolling = 3;
constexpr int oneRowHeight = 66, tallHeight = 130;
} // namespace

NotificationWindow::NotificationWindow (int width)
    : panelWidth (width)
{
    setAlwaysOnTop (true);
    setVisible (false);
}

NotificationWindow::~NotificationWindow()
{
    // Stops any fade still running on this component before the component goes away.
    animator.cancelAllAnimations (false);
}

void NotificationWindow::setTopRightCorner (int x, int y)
{
    anchorX = x;
    anchorY = y;
    resized();
}

void NotificationWindow::clearNotifications()
{
    // Passing true deletes the rows themselves, not just the pointers to them.
    list.entries.clear (true);
}

void NotificationWindow::addNotification (const juce::String& title, const juce::String& text,
                                          const juce::String& url, const juce::String& type)
{
    list.addEntry (title, text, url, type);
}

void NotificationWindow::showNotifications (int clicks)
{
    const auto rows = list.entries.size();
    // Three or more rows scroll, at full width. Two rows get 130 pixels of height without a scroll
    // bar, and the card is drawn 10 pixels narrower.
    const auto scrolls = rows >= rowsForScrolling;

    widthAdjust = scrolls ? 0 : -10;
    panelHeight = rows >= 2 ? tallHeight : oneRowHeight;
    viewport.setScrollBarsShown (scrolls, false, false, false);

    resized();
    repaint();

    animator.fadeIn (this, fadeMs);
    // The click count starts again at each show, so earlier clicks do not count toward closing.
    clickCount = 0;
    clicksToClose = clicks;
}

void NotificationWindow::hideNotifications()
{
    // The alpha check keeps an overlay that is already hidden from being faded out again.
    if (getAlpha() > 0.0f)
        animator.fadeOut (this, fadeMs);
}

void NotificationWindow::mouseDown (const juce::MouseEvent&)
{
    ++clickCount;

    if (clickCount >= clicksToClose && getAlpha() > 0.0f)
        animator.fadeOut (this, fadeMs);
}

juce::Rectangle<float> NotificationWindow::getCardBounds() const noexcept
{
    return { static_cast<float> (panelX) + 0.5f, static_cast<float> (panelY) + 0.5f,
             static_cast<float> (panelWidth + widthAdjust - 1), static_cast<float> (panelHeight - 1) };
}

void NotificationWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.45f));

    const auto card = getCardBounds();
    g.setColour (cardColour.withAlpha (0.95f));
    g.fillRoundedRectangle (card, cornerSize);

    g.setColour (cardColour.darker (0.4f).withAlpha (0.45f));
    g.drawRoundedRectangle (card, cornerSize, 1.0f);
}

void NotificationWindow::resized()
{
    // The card hangs left of and below the anchor: with anchor x 900 and width 300, panelX is 600,
    // and panelY is the anchor's y plus 24.
    panelX = anchorX - panelWidth;
    panelY = anchorY + anchorGap;

    // Adding the viewport again on later calls is harmless, because it is already a child.
    addAndMakeVisible (viewport);
    viewport.setBounds (panelX + 4, panelY + 4, panelWidth - 6, panelHeight - 8);
    viewport.setScrollBarThickness (scrollBarThickness);

    // the viewport places the list at its own scroll position
    list.setSize (panelWidth - 18, NotificationList::rowHeight * list.entries.size());
    // The list is a member, so the viewport is told not to delete it.
    viewport.setViewedComponent (&list, false);
}
} // namespace orvane
