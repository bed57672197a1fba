/*
 * Lays out, draws and handles presses for the About panel, which is centred in a component
 * covering the whole window. showWindow calls resized, which recomputes the panel corner and has
 * layoutContent place the logo, the text rows and the hidden bubble relative to that corner, and
 * then fades the component in with the counters reset. mouseDown sorts each press by where it
 * lands. A press on the logo strip advances the bubble sequence, a press on the bubble hides it,
 * and any other press counts towards the fade-out.
 */
#include "widgets/AboutWindow.h"

#include "resources/Resources.h"
#include "widgets/ProductVersion.h"

#include <algorithm>

#ifndef KREVO_BUILD_TEXT
 #define KREVO_BUILD_TEXT "0000"
#endif

namespace
{
const juce::Colour panelColour (0xffd2d2d2);
constexpr float panelCorner = 7.0f;
constexpr int logoTop = 11;
constexpr int logoHeight = 48;
// countLogoClick returns early on this press, so a bubbleLines entry at 4 would never be applied.
constexpr int bubbleShowsAt = 4;
// In panel coordinates it spans y 78 to 116, below the logo strip at y 11 to 59, so a press can
// never fall in both.
const juce::Rectangle<int> bubbleArea (15, 78, AboutWindow::boxWidth - 30, 38);
constexpr const char* bubbleFirstText = "You are uncommonly curious!";

// y is the row's offset from the panel's top edge, and height is the label's height.
struct Row { int y, height; float fontHeight; bool bold; const char* text; };

// Rows 1 and 2 are filled in from the product; the others are fixed text.
const Row rows[AboutWindow::numLabels] = {
    { 73, 20, 16.0f, true, nullptr },
    { 93, 20, 12.0f, false, nullptr },
    { 125, 22, 14.0f, true, "DSP & Code" },
    { 141, 22, 14.0f, false, "Quintelle audio team" },
    { 170, 22, 14.0f, true, "Design" },
    { 186, 22, 14.0f, false, "Quintelle design team" },
    { 215, 22, 14.0f, true, "QA" },
    { 231, 22, 14.0f, false, "Quintelle test team" },
    { 267, 22, 14.0f, false, nullptr } };

struct BubbleLine { int atClick; const char* text; };
const BubbleLine bubbleLines[] = {
    { 6, "Look behind you,\na Three-Headed Monkey!" }, { 8, "Banana Hammock." },
    { 10, "What happens if you\nclick it 42 times?" }, { 38, "The answer is..." }, { 42, "42" } };

// Rows 0, 1 and 8 are built here, and these are the only table rows whose text is null.
juce::String rowText (int row)
{
    switch (row)
    {
        case 0:  return "Krevo";
        // For example, with the fallback build text this ends in " (build 0000)".
        case 1:  return juce::String ("Version ") + orvane::productVersion + " (build " + AboutWindow::getBuildText() + ")";
        case 8:  return juce::String (juce::CharPointer_UTF8 ("\xc2\xa9 2026 Quintelle. All rights reserved."));
        default: return rows[row].text;
    }
}
} // namespace

AboutWindow::AboutWindow()
{
    setAlwaysOnTop (true);
    bubble.setText (bubbleFirstText);
}

AboutWindow::~AboutWindow()
{
    // Stops any running fade and detaches from the bubble, which layoutContent registered this
    // component with as a mouse listener.
    animator.cancelAllAnimations (false);
    bubble.removeMouseListener (this);
}

juce::String AboutWindow::getBuildText()
{
    return KREVO_BUILD_TEXT;
}

void AboutWindow::showWindow (int newClicksToClose)
{
    // Recentres the panel for the current size and resets the bubble text before the fade starts.
    resized();
    animator.fadeIn (this, fadeInMs);
    closeClickCount = 0;
    // For example, 0 or -3 both become 1, so the first press off the logo closes the window.
    clicksToClose = std::max (1, newClicksToClose);
    logoClickCount = 0;
    bubble.hide();
}

void AboutWindow::layoutContent()
{
    const juce::Point<int> corner (boxX, boxY);

    // The logo is recreated on every layout, and assigning the new one destroys the previous one.
    logo = juce::Drawable::createFromImageData (BinaryData::quintellelogo_svg, static_cast<size_t> (BinaryData::quintellelogo_svgSize));
    if (logo != nullptr)
    {
        logo->replaceColour (juce::Colours::black, findColour (juce::Label::textColourId));
        // The logo takes no clicks, so presses on it reach mouseDown, which tests the logo strip
        // by position.
        logo->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*logo);
        logo->setTransformToFit (juce::Rectangle<int> (0, logoTop, boxWidth, logoHeight).translated (corner.x, corner.y).toFloat(),
                                 juce::RectanglePlacement::centred);
    }

    for (int row = 0; row < numLabels; ++row)
    {
        auto& label = labels[static_cast<size_t> (row)];
        addAndMakeVisible (label);
        label.setBounds (corner.x, corner.y + rows[row].y, boxWidth, rows[row].height);
        label.setFont (juce::Font (rows[row].fontHeight, rows[row].bold ? juce::Font::bold : juce::Font::plain));
        label.setJustificationType (juce::Justification::centred);
        label.setInterceptsMouseClicks (false, false);
        label.setText (rowText (row), juce::dontSendNotification);
    }

    addChildComponent (bubble);
    bubble.setBounds (bubbleArea.translated (corner.x, corner.y));
    bubble.setText (bubbleFirstText);
    bubble.setFont (juce::Font (14.0f, juce::Font::plain));
    // Removing first keeps a single registration, since layoutContent runs on every resize.
    bubble.removeMouseListener (this);
    bubble.addMouseListener (this, true);
}

void AboutWindow::paint (juce::Graphics& g)
{
    // Inset by one pixel so that the one-pixel outline drawn on the edge stays inside the box.
    const auto panel = juce::Rectangle<int> (boxX + 1, boxY + 1, boxWidth - 2, boxHeight - 2).toFloat();
    g.setColour (panelColour.withAlpha (0.95f));
    g.fillRoundedRectangle (panel, panelCorner);
    g.setColour (panelColour.darker (0.4f).withAlpha (0.45f));
    g.drawRoundedRectangle (panel, panelCorner, 1.0f);
}

void AboutWindow::resized()
{
    // For example, a 400 x 500 component puts the corner at (80, 100), and a component 200 wide
    // gives x = -20.
    boxX = (getWidth() - boxWidth) / 2;
    boxY = (getHeight() - boxHeight) / 2;
    layoutContent();
}

bool AboutWindow::isInLogoZone (juce::Point<int> position) const noexcept
{
    // The bounds are inclusive and cover the full panel width, not just the drawn logo.
    return position.x >= boxX && position.x <= boxX + boxWidth
        && position.y >= boxY + logoTop && position.y <= boxY + logoTop + logoHeight;
}

void AboutWindow::countLogoClick()
{
    ++logoClickCount;

    if (logoClickCount == bubbleShowsAt)
    {
        bubble.show();
        return;
    }

    // The text changes at presses 6, 8, 10, 38 and 42, and any count past 42 keeps the last text.
    for (const auto& line : bubbleLines)
        if (line.atClick == logoClickCount)
            bubble.setText (line.text);
}

void AboutWindow::mouseDown (const juce::MouseEvent& event)
{
    // The bubble's presses arrive here too; they are judged in this component's coordinates.
    const auto onBubble = event.originalComponent == &bubble || bubble.isParentOf (event.originalComponent);
    const auto position = event.getEventRelativeTo (this).getPosition();

    if (! onBubble && isInLogoZone (position))
    {
        countLogoClick();
        return;
    }

    if (onBubble)
    {
        bubble.hide();
        return;
    }

    // The counter keeps rising while the window is hidden and is reset only by showWindow; with
    // clicksToClose 3, the third such press starts a 300 ms fade.
    if (++closeClickCount >= clicksToClose && isVisible())
        animator.fadeOut (this, fadeOutMs);
}
