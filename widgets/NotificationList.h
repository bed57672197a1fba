#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace orvane
{
/** The rows of the notification panel, 64 pixels each, in display order. Message thread only. */
class NotificationList final : public juce::Component
{
public:
    static constexpr int rowHeight = 64;

    /** One notification: an icon chosen by the type's words, a bold title and a text; it lights up under the mouse
        and opens its address in the browser when clicked (only http and https addresses; any other does nothing). */
    class NotificationEntry final : public juce::Component
    {
    public:
        NotificationEntry() = default;

        /** Lays out the texts, sets the address and the cursor, and picks the icon. */
        void setContent (const juce::String& title, const juce::String& text, const juce::String& address,
                         const juce::String& type);

        /** True when a click opens the address: http or https only. Empty, "#" and anything else (a file, a
            command, javascript) behave alike: arrow cursor, no action. */
        [[nodiscard]] static bool isOpenableAddress (const juce::String& address);

        /** Which icon a type gets: the first icon word it contains, ignoring case; news when it holds neither. */
        enum class Icon { download, placeholder, news };
        [[nodiscard]] static Icon iconFor (const juce::String& type);

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics& g) override;

        bool isLast = true;        // no separator line below the last row
        bool isHovered = false;
        juce::AttributedString content;
        std::unique_ptr<juce::Drawable> icon;
        juce::String url;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotificationEntry)
    };

    NotificationList() = default;

    /** Appends a row below the others and grows the list to hold it. */
    void addEntry (const juce::String& title, const juce::String& text, const juce::String& address,
                   const juce::String& type);

    void paint (juce::Graphics&) override {}

    juce::OwnedArray<NotificationEntry> entries;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotificationList)
};
} // namespace orvane
