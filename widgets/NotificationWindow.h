#pragma once

#include "widgets/NotificationList.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvane
{
/** The notification panel: a transparent overlay that darkens everything behind it and shows a small rounded card
    with one row per notification, hanging below an anchor point its owner gives (the bell's corner). Clicks outside
    the rows close it after a given number of clicks. Message thread only. */
class NotificationWindow final : public juce::Component
{
public:
    static constexpr int fadeMs = 35;

    /** width: the card's width (the main window passes 300). Built hidden and always on top. */
    explicit NotificationWindow (int width);
    ~NotificationWindow() override;

    /** The card's right edge is x, its top 24 pixels below y. */
    void setTopRightCorner (int x, int y);

    void clearNotifications();
    void addNotification (const juce::String& title, const juce::String& text, const juce::String& url,
                          const juce::String& type);

    /** Sizes the card for its rows (66 high for one, 130 from two on, scrolling from three), fades the overlay in
        and closes it after clicksToClose clicks outside the rows. */
    void showNotifications (int clicksToClose);

    /** Fades the overlay out when it is showing. */
    void hideNotifications();

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The card as drawn, in the overlay's coordinates. */
    [[nodiscard]] juce::Rectangle<float> getCardBounds() const noexcept;

    juce::ComponentAnimator animator;
    juce::Viewport viewport;
    NotificationList list;
    int panelWidth = 300;
    int panelHeight = 72;
    int widthAdjust = 0;     // the card is drawn 10 narrower while no scroll bar shows
    int panelX = 1, panelY = 1;
    int clickCount = 0;
    int clicksToClose = 1;
    int anchorX = 0, anchorY = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotificationWindow)
};
} // namespace orvane
