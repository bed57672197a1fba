/*
 * Gives the plugin window its palette, fonts and drawing for menus, buttons, tooltips, combo boxes
 * and the corner resizer. The constructor sets every colour once, and the drawing methods read
 * them back through findColour. Both embedded typefaces load once per process and are shared, and
 * getTypefaceForFont is how other widgets, such as the bubble and labels, end up on them. Some
 * components get special sizes or parents based on their component name.
 */
#include "widgets/OrvaneLookAndFeel.h"

#include "resources/Resources.h"

namespace orvane
{
namespace
{
// The two base greys from which most colours are derived with darker, brighter or alpha.
const juce::Colour light (0xffd2d2d2);
const juce::Colour dark (0xff202020);
// Extra letter spacing shared by the menu, combo box, plugin-name label and slider popup fonts.
constexpr float menuKerning = 0.01f;

// The catalogue's sizes, never fixed numbers: a face cut short loads nameless and without glyphs.
juce::Typeface::Ptr loadFace (const char* data, int size)
{
    // A negative catalogue size is clamped to 0 rather than wrapped into a huge unsigned length.
    return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (juce::jmax (0, size)));
}

juce::Font fontOn (const juce::Typeface::Ptr& face, float height)
{
    return juce::Font (face).withHeight (height);
}
} // namespace

//======================================================================================================================
OrvaneLookAndFeel::OrvaneLookAndFeel()
{
    // Alert windows use the operating system's dialogs rather than this look-and-feel's drawing.
    setUsingNativeAlertWindows (true);

    // A fully transparent menu background lets the corners outside the rounded shape from
    // drawPopupMenuBackground show through.
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::PopupMenu::textColourId, dark);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, light);
    setColour (juce::PopupMenu::highlightedTextColourId, dark.darker (0.5f));
    setColour (juce::PopupMenu::headerTextColourId, dark);
    setColour (juce::Label::textColourId, dark);
    setColour (juce::Label::textWhenEditingColourId, dark);
    setColour (juce::ComboBox::textColourId, light);
    setColour (juce::ComboBox::arrowColourId, light);
    setColour (juce::BubbleComponent::backgroundColourId, light.withAlpha (0.95f));
    setColour (juce::BubbleComponent::outlineColourId, light.darker (0.4f).withAlpha (0.45f));
    setColour (juce::TooltipWindow::backgroundColourId, light);
    setColour (juce::TooltipWindow::textColourId, dark);
    setColour (juce::TextButton::buttonColourId, light.withAlpha (0.5f));
    setColour (juce::TextButton::buttonOnColourId, dark.brighter (0.14f));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xff000000));
    setColour (juce::TextButton::textColourOnId, dark);
    setColour (juce::ToggleButton::textColourId, dark);
    setColour (juce::ToggleButton::tickColourId, dark);
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::TextEditor::textColourId, dark);
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::TextEditor::highlightColourId, light.darker (0.3f));
    setColour (juce::TextEditor::highlightedTextColourId, dark.darker (0.3f));
    setColour (juce::CaretComponent::caretColourId, dark.brighter (0.3f));
    setColour (juce::ScrollBar::thumbColourId, light.darker (0.3f));
    setColour (juce::ListBox::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::ListBox::textColourId, dark);
    setColour (juce::Slider::thumbColourId, juce::Colour (0xff35495e).brighter (0.5f));
    setColour (juce::Slider::trackColourId, juce::Colour (0xff35495e));
    setColour (juce::Slider::backgroundColourId, juce::Colour (0xff18191a));
}

OrvaneLookAndFeel::~OrvaneLookAndFeel() = default;

juce::Typeface::Ptr OrvaneLookAndFeel::getRegularTypeface()
{
    // A function-local static: the face is parsed on the first call and then shared by every
    // instance. C++ makes that first initialisation thread-safe.
    static const juce::Typeface::Ptr face = loadFace (BinaryData::OpenSansRegular_ttf, BinaryData::OpenSansRegular_ttfSize);
    return face;
}

juce::Typeface::Ptr OrvaneLookAndFeel::getBoldTypeface()
{
    static const juce::Typeface::Ptr face = loadFace (BinaryData::OpenSansBold_ttf, BinaryData::OpenSansBold_ttfSize);
    return face;
}

juce::Font OrvaneLookAndFeel::getRegularFont() const
{
    return fontOn (getRegularTypeface(), 16.0f);
}

//======================================================================================================================
int OrvaneLookAndFeel::getMinimumScrollbarThumbSize (juce::ScrollBar& bar)
{
    // Twice the bar's thinner side: an 8-pixel-wide vertical bar gets a thumb of at least 16
    // pixels.
    return 2 * juce::jmin (bar.getWidth(), bar.getHeight());
}

juce::Typeface::Ptr OrvaneLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // bold alone: a bold italic or underlined font stays on the regular face
    return font.getStyleFlags() == juce::Font::bold ? getBoldTypeface() : getRegularTypeface();
}

//======================================================================================================================
void OrvaneLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Disabled buttons are drawn at 0.5 alpha instead of 0.9, and hovering darkens the colour
    // further.
    auto base = backgroundColour.withMultipliedAlpha (button.isEnabled() ? 0.9f : 0.5f);
    if (shouldDrawButtonAsHighlighted)
        base = base.darker (0.15f);

    // One pixel less than the button, offset by half a pixel below, so the 1-pixel stroke stays
    // inside the bounds. A button 1 pixel or smaller draws nothing.
    const auto width = static_cast<float> (button.getWidth() - 1);
    const auto height = static_cast<float> (button.getHeight() - 1);
    if (width <= 0.0f || height <= 0.0f)
        return;

    const auto left = button.isConnectedOnLeft(), right = button.isConnectedOnRight();
    const auto top = button.isConnectedOnTop(), bottom = button.isConnectedOnBottom();

    juce::Path path;
    // A corner is rounded only where neither adjoining side is connected. A button connected on
    // its left gets square top-left and bottom-left corners.
    path.addRoundedRectangle (0.5f, 0.5f, width, height, 3.0f, 3.0f, ! (left || top), ! (right || top),
                              ! (left || bottom), ! (right || bottom));
    // The outline takes the off-text colour, which the constructor sets to opaque black.
    fillAndOutlinePath (g, path, base, findColour (juce::TextButton::textColourOffId), shouldDrawButtonAsDown);
}

void OrvaneLookAndFeel::fillAndOutlinePath (juce::Graphics& g, const juce::Path& path, juce::Colour fill,
                                            juce::Colour outline, bool darkenOutline) const
{
    g.setColour (fill);
    g.fillPath (path);
    // A pressed button gets an outline darkened by 0.2.
    g.setColour (darkenOutline ? outline.darker (0.2f) : outline);
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

juce::Font OrvaneLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return getRegularFont();
}

void OrvaneLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);
    // the same colour on and off: the button's background tells the state
    g.setColour (button.findColour (juce::TextButton::textColourOnId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    // For a 100 x 30 button with the 16-point font, yIndent is min(4, 15) = 4 and indent is
    // min(16, 30 / 8 + 2) = 5, which leaves a centred text box of 90 x 22.
    const auto yIndent = juce::jmin (4, button.proportionOfHeight (0.5f));
    const auto indent = juce::jmin (juce::roundToInt (font.getHeight()),
                                    juce::jmin (button.getWidth(), button.getHeight()) / 8 + 2);
    g.drawText (button.getButtonText(), indent, yIndent, button.getWidth() - 2 * indent,
                button.getHeight() - 2 * yIndent, juce::Justification::centred, true);
}

void OrvaneLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    if (button.hasKeyboardFocus (true))
    {
        // The constructor makes this colour transparent, so the focus rectangle is invisible
        // unless a component overrides the colour.
        g.setColour (button.findColour (juce::TextEditor::focusedOutlineColourId));
        g.drawRect (0, 0, button.getWidth(), button.getHeight());
    }

    const auto height = static_cast<float> (button.getHeight());
    // For a 20-pixel-high button: min(15, 14) * 1.1 = 15.4. The tick area is capped near 15.4
    // pixels on tall buttons.
    const auto tickWidth = juce::jmin (0.75f * height, 14.0f) * 1.1f;
    drawTickBox (g, button, 4.0f, (height - tickWidth) * 0.5f, tickWidth, tickWidth, button.getToggleState(),
                 button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (getRegularFont());
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    const auto tick = static_cast<int> (tickWidth);
    // The text starts 5 pixels past the tick width and may wrap to up to 10 lines.
    g.drawFittedText (button.getButtonText(), juce::Rectangle<int> (tick + 5, 0, button.getWidth() - tick - 7, button.getHeight()),
                      juce::Justification::centredLeft, 10);
}

void OrvaneLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h, bool ticked,
                                     bool, bool, bool)
{
    // Draws a ring 0.7 of the given width across. The dot, 6 pixels narrower, starts 3 pixels
    // further right and down, which centres it in the ring for any size. A width of 15.4 gives a
    // 10.78 ring and a 4.78 dot.
    const auto boxSize = w * 0.7f;
    const auto top = y + (h - boxSize) * 0.5f + 0.5f;
    g.setColour (findColour (juce::ToggleButton::textColourId));
    g.drawEllipse (x - 2.0f, top, boxSize, boxSize, 1.0f);

    if (ticked)
    {
        // Clamped so that very small boxes draw no dot instead of one with a negative size.
        const auto dot = juce::jmax (boxSize - 6.0f, 0.0f);
        g.setColour (findColour (juce::ToggleButton::tickColourId));
        g.fillEllipse (x + 1.0f, top + 3.0f, dot, dot);
    }
}

//======================================================================================================================
void OrvaneLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // Clears to transparent first, then draws a translucent rounded panel with the same faint
    // outline tone as the bubble.
    g.fillAll (juce::Colour (0x00000000));
    const auto area = juce::Rectangle<int> (width, height).toFloat();
    g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId).withAlpha (menuAlpha));
    g.fillRoundedRectangle (area, 7.0f);
    g.setColour (light.darker (0.4f).withAlpha (0.45f));
    g.drawRoundedRectangle (area, 7.0f, 1.0f);
}

void OrvaneLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                           const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour* textColour)
{
    const auto font = getPopupMenuFont();
    g.setFont (font);

    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        // Puts the 1-pixel line at the middle row: an item 9 pixels high loses 4 rows above the
        // line.
        r.removeFromTop (juce::jmin (r.getHeight(), juce::roundToInt (static_cast<float> (r.getHeight()) * 0.5f - 0.5f)));
        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (0.3f));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    const auto x = static_cast<float> (area.getX()), y = static_cast<float> (area.getY());
    const auto w = static_cast<float> (juce::jmax (area.getWidth() - 2, 0));
    const auto h = static_cast<float> (juce::jmax (area.getHeight() - 2, 0));
    // The leading square column, m x m, holds the icon or the tick dot, and the text starts after
    // it.
    const auto m = juce::jmin (w, h);   // the square column for the icon or tick

    const auto colour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);
    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId).darker (menuHighlightDarkening).withAlpha (menuAlpha));
        // The highlight is inset from the item's edges and drawn in a darkened form of the menu's
        // own panel colour.
        g.fillRoundedRectangle (x + 5.0f, y + 3.0f, w - 8.0f, h - 4.0f, 3.0f);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (colour);
    }

    // Inactive items are drawn at 0.3 opacity, and this covers the icon, tick, arrow and text
    // alike.
    if (! isActive)
        g.setOpacity (0.3f);

    if (icon != nullptr)
    {
        // The icon is centred in the column and can only shrink, never grow.
        icon->drawWithin (g, { x + 9.0f, y + 5.0f, juce::jmax (m - 8.0f, 0.0f), juce::jmax (h - 8.0f, 0.0f) },
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }
    else if (isTicked)
    {
        g.fillEllipse (x + (m - 2.0f) / 2.0f + 4.0f, y + (h - 2.0f) / 2.0f - 2.0f + tickOffsetY, 6.0f, 6.0f);
    }

    const auto left = x + 1.0f + m;
    auto textWidth = w - m;

    if (hasSubMenu)
    {
        // A right-pointing triangle, 0.65 of the font's ascent high, placed 5 pixels from the
        // right edge. The text width shrinks by the triangle's width.
        const auto arrowHeight = 0.65f * font.getAscent();
        const auto arrowWidth = juce::jmin (textWidth, std::trunc (arrowHeight));
        const auto arrowX = left + textWidth - arrowWidth - 5.0f;
        const auto centreY = y + 1.0f + h / 2.0f;
        juce::Path arrow;
        arrow.addTriangle (arrowX, centreY - arrowHeight / 2.0f, arrowX, centreY + arrowHeight / 2.0f,
                           arrowX + 0.6f * arrowHeight, centreY);
        g.fillPath (arrow);
        textWidth -= arrowWidth;
    }

    // Starts 7 pixels past the column and drops 9 more pixels from the width, clamped so the width
    // never goes negative.
    const juce::Rectangle<int> textArea (juce::roundToInt (left + 7.0f), juce::roundToInt (y),
                                         juce::roundToInt (textWidth - juce::jmin (textWidth, 9.0f)), juce::roundToInt (h));
    g.drawFittedText (text, textArea, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        // The shortcut is drawn at three quarters of the font height, right-aligned within the
        // same text area as the item name.
        g.setFont (font.withHeight (font.getHeight() * 0.75f).withHorizontalScale (menuAlpha));
        g.drawText (shortcutKeyText, textArea.toFloat(), juce::Justification::centredRight, true);
    }
}

void OrvaneLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                    const juce::String& sectionName)
{
    g.setFont (fontOn (getBoldTypeface(), 16.0f));
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    // Bold 16 text placed at the bottom-left of the area's upper 80%, indented 12 pixels.
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16,
                      static_cast<int> (static_cast<float> (area.getHeight()) * 0.8f), juce::Justification::bottomLeft, 1);
}

juce::Font OrvaneLookAndFeel::getPopupMenuFont()
{
    return getRegularFont().withExtraKerningFactor (menuKerning);
}

// Left empty, so scrolling menus show no up or down arrows.
void OrvaneLookAndFeel::drawPopupMenuUpDownArrow (juce::Graphics&, int, int, bool) {}

int OrvaneLookAndFeel::getDefaultMenuBarHeight()
{
    return 24;
}

juce::Component* OrvaneLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    if (auto* target = options.getTargetComponent())
    {
        // a material switch sits deep inside its panel: its menu belongs to the panel's owner
        if (target->getName() == "MaterialSwitch")
        {
            // Walks three parents up, to the great-grandparent, and then takes that one's parent.
            // This may be null. A chain too short to reach the great-grandparent falls through to
            // the plain parent below.
            if (auto* greatGrandparent = [target]
                {
                    auto* c = target->getParentComponent();
                    for (int level = 0; level < 2 && c != nullptr; ++level)
                        c = c->getParentComponent();
                    return c;
                }())
                return greatGrandparent->getParentComponent();
        }

        if (auto* parent = target->getParentComponent())
            return parent;
    }

    // Reached only without a target, or with a target that has no parent.
    return options.getParentComponent();
}

int OrvaneLookAndFeel::getPopupMenuBorderSize()
{
    return 2;
}

//======================================================================================================================
void OrvaneLookAndFeel::drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&) {}

juce::Font OrvaneLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    const auto& name = box.getName();
    // These four box names get a 16-point font, and every other box gets 14.
    const auto large = name == "SpringType" || name == "NoiseType" || name == "Type" || name == "MaterialSwitch";
    return fontOn (getRegularTypeface(), large ? 16.0f : 14.0f).withExtraKerningFactor (menuKerning);
}

void OrvaneLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label covers the box except for 1 pixel at the top and bottom, shifted 1 pixel right.
    label.setBounds (1, 1, box.getWidth(), box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
    label.repaint();
}

juce::PopupMenu::Options OrvaneLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // The menu is at least as wide as the box, with items as tall as its label. Only the box named
    // NoiseType spreads over two columns.
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withMinimumWidth (box.getWidth())
        .withMaximumNumColumns (box.getName() == "NoiseType" ? 2 : 1)
        .withStandardItemHeight (label.getHeight());
}

//======================================================================================================================
juce::Font OrvaneLookAndFeel::getLabelFont (juce::Label& label)
{
    // The label named pluginName always gets bold 27 with menu kerning, whatever font it was
    // given.
    if (label.getName() == "pluginName")
        return fontOn (getBoldTypeface(), 27.0f).withExtraKerningFactor (menuKerning);

    const auto own = label.getFont();
    if (label.getName() == "ignoreFont")
        return own;

    // Keeps the label's own size in points, but on the face that getTypefaceForFont picks for the
    // font's style.
    return juce::Font (getTypefaceForFont (own)).withPointHeight (own.getHeightInPoints());
}

juce::Font OrvaneLookAndFeel::getSliderPopupFont (juce::Slider&)
{
    // Uses the default typeface at 14, not the embedded faces.
    return juce::Font (14.0f).withExtraKerningFactor (menuKerning);
}

//======================================================================================================================
juce::TextLayout OrvaneLookAndFeel::layoutTooltipText (const juce::String& text, juce::Colour colour)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (text, getPopupMenuFont(), colour);

    juce::TextLayout layout;
    // Lines are balanced in length within a maximum width of 400 and centred.
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);
    return layout;
}

juce::Rectangle<int> OrvaneLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                           juce::Rectangle<int> parentArea)
{
    // Laid out only to measure it, so the colour makes no difference to the size.
    const auto layout = layoutTooltipText (tipText, juce::Colour (0xff000000));
    const auto w = static_cast<int> (layout.getWidth() + 18.0f);
    const auto h = static_cast<int> (layout.getHeight() + 9.0f);

    // open away from the parent's centre, so the tip never covers what the pointer is on
    const auto x = screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24;
    const auto y = screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6;
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void OrvaneLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height), 3.0f);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRoundedRectangle (0.5f, 0.5f, static_cast<float> (juce::jmax (width - 1, 0)),
                            static_cast<float> (juce::jmax (height - 1, 0)), 3.0f, 1.0f);

    // The same layout as in getTooltipBounds, drawn over the whole tip area, so the measured and
    // drawn text match.
    layoutTooltipText (text, findColour (juce::TooltipWindow::textColourId))
        .draw (g, juce::Rectangle<int> (width, height).toFloat());
}

//======================================================================================================================
void OrvaneLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool)
{
    // Each state has its own cached drawable, which is parsed and recoloured on first use. If
    // parsing fails, nothing is drawn and parsing is tried again on the next paint.
    auto& corner = isMouseOver ? cornerHover : cornerIdle;

    if (corner == nullptr)
    {
        corner = juce::Drawable::createFromImageData (BinaryData::corner_svg, static_cast<size_t> (BinaryData::corner_svgSize));
        if (corner == nullptr)
            return;

        const juce::Colour grey (0xffd3d3d3);
        // The hover state gets opaque light grey, and the idle state gets the same grey at 30%
        // alpha.
        corner->replaceColour (juce::Colour (0xff000000), isMouseOver ? grey : grey.withAlpha (0.3f));
    }

    // Stretched to fill the resizer, inset by 2 pixels on every side.
    corner->drawWithin (g, { 2.0f, 2.0f, static_cast<float> (w - 4), static_cast<float> (h - 4) },
                        juce::RectanglePlacement::stretchToFit, 1.0f);
}

// Left empty, so resizable windows get no drawn frame.
void OrvaneLookAndFeel::drawResizableFrame (juce::Graphics&, int, int, const juce::BorderSize<int>&) {}
} // namespace orvane
