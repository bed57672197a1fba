/*
 * Builds the rows of the notification panel. addEntry stacks NotificationEntry children at
 * 64-pixel steps and grows the list to fit them. Each entry lays out a bold title and a plain
 * text, picks an icon from its type, and opens http or https addresses in the browser when
 * clicked. Only the newest row keeps isLast set, and that flag decides which rows draw a separator
 * line.
 */
#include "widgets/NotificationList.h"

#include "resources/Resources.h"
#include "widgets/NotificationWords.h"
#include "widgets/OpenExternally.h"

namespace orvane
{
namespace
{
const juce::Colour inkColour { 0xff202020 };
constexpr float textHeight = 14.0f;
constexpr float cornerSize = 7.0f;
const juce::Rectangle<float> iconArea { 5.0f, 5.0f, 15.0f, 15.0f };
} // namespace

//======================================================================================================================
void NotificationList::addEntry (const juce::String& title, const juce::String& text, const juce::String& address,
                                 const juce::String& type)
{
    auto* entry = entries.add (std::make_unique<NotificationEntry>());
    addAndMakeVisible (entry);

    const auto count = entries.size();
    // Each new row goes below the others: the third row (count 3) lands at y 128, and the list
    // grows to 192 high.
    entry->setBounds (0, rowHeight * (count - 1), getWidth(), rowHeight);
    entry->setContent (title, text, address, type);
    // Only the height grows and the width is kept, so a surrounding viewport can scroll through
    // the rows.
    setBounds (0, 0, getWidth(), rowHeight * count);

    // The row that was last now has one below it, so it gets its separator line back.
    if (count >= 2)
    {
        auto* previous = entries[count - 2];
        previous->isLast = false;
        previous->repaint();
    }
}

//======================================================================================================================
bool NotificationList::NotificationEntry::isOpenableAddress (const juce::String& address)
{
    // The scheme is lowercased so "HTTPS" also passes, and an empty domain refuses a bare "http:".
    const juce::URL parsed (address);
    const auto scheme = parsed.getScheme().toLowerCase();

    // the address reaches the browser as one argument without a shell, so only its scheme needs checking
    return (scheme == "http" || scheme == "https") && parsed.getDomain().isNotEmpty();
}

NotificationList::NotificationEntry::Icon NotificationList::NotificationEntry::iconFor (const juce::String& type)
{
    // The download word is tested before the empty word, so a type that contains both gets the
    // download icon.
    if (type.containsIgnoreCase (notificationWords::downloadIconWord))
        return Icon::download;

    if (type.containsIgnoreCase (notificationWords::mehIconWord))
        return Icon::placeholder;

    return Icon::news;
}

void NotificationList::NotificationEntry::setContent (const juce::String& title, const juce::String& text,
                                                      const juce::String& address, const juce::String& type)
{
    // The text is reset first, so calling setContent again replaces the texts instead of appending
    // to them.
    content = {};
    content.append (title + "\n", juce::Font (textHeight, juce::Font::bold));
    content.append (text + "\n", juce::Font (textHeight));
    url = address;
    content.setJustification (juce::Justification::left);
    content.setColour (inkColour);
    content.setWordWrap (juce::AttributedString::byWord);

    // The pointing-hand cursor appears only on rows that mouseDown would open.
    setMouseCursor (isOpenableAddress (url) ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);

    // The newspaper icon is the default and is kept for news.
    const auto* svg = BinaryData::newspaper_svg;
    auto svgSize = BinaryData::newspaper_svgSize;

    switch (iconFor (type))
    {
        case Icon::download:    svg = BinaryData::download_svg; svgSize = BinaryData::download_svgSize; break;
        case Icon::placeholder: svg = BinaryData::mehblank_svg; svgSize = BinaryData::mehblank_svgSize; break;
        case Icon::news:        break;
    }

    // This can return null for unreadable data, and the row then shows its text alone.
    icon = juce::Drawable::createFromImageData (svg, static_cast<size_t> (svgSize));

    if (icon != nullptr)
    {
        addAndMakeVisible (*icon);
        icon->setInterceptsMouseClicks (false, false);   // the row takes the clicks
        // The icon is fitted into a 15-pixel square at (5, 5), left of the text, which starts at x
        // 26.
        icon->setTransformToFit (iconArea, juce::RectanglePlacement::centred);
        // Black parts of the icon take the ink colour so that they match the text.
        icon->replaceColour (juce::Colours::black, inkColour);
    }

    repaint();
}

void NotificationList::NotificationEntry::mouseEnter (const juce::MouseEvent&)
{
    isHovered = true;
    repaint();
}

void NotificationList::NotificationEntry::mouseExit (const juce::MouseEvent&)
{
    isHovered = false;
    repaint();
}

void NotificationList::NotificationEntry::mouseDown (const juce::MouseEvent&)
{
    if (isOpenableAddress (url))
    {
        // The launch result is ignored, so a failed launch leaves the row as it was.
        [[maybe_unused]] const auto opened = openExternally (url);   // without a browser there is nothing to do
    }
}

void NotificationList::NotificationEntry::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    if (isHovered)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId).brighter (0.08f).withAlpha (0.95f));
        // The highlight stops 6 pixels above the bottom, leaving the separator at h - 3 outside
        // it.
        g.fillRoundedRectangle (0.0f, 0.0f, w, h - 6.0f, cornerSize);
    }

    // The text box starts 26 pixels in, past the icon, with a 4-pixel right margin.
    content.draw (g, { 26.0f, 4.0f, w - 30.0f, h - 6.0f });

    if (! isLast)
    {
        g.setColour (inkColour);
        g.drawLine (0.0f, h - 3.0f, w, h - 3.0f);
    }
}
} // namespace orvane
