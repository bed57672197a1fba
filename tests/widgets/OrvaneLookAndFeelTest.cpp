/*
 * Checks the custom look-and-feel: its embedded typefaces, font choices made from a component's
 * exact name, where tooltips and menus go, and how menu items and text buttons are painted.
 * Painting is checked by drawing into transparent offscreen images and reading pixel alpha and
 * brightness back. hasInk and inkColumns turn those pixels into pass or fail checks. The
 * PaintedItem fixture paints one 200 by 24 menu item for each case. The last test installs the
 * widget factories, so processors built after it own an OrvaneLookAndFeel.
 */
#include "widgets/OrvaneLookAndFeel.h"

#include "core/KrevoAudioProcessor.h"
#include "widgets/WidgetFactories.h"

#include <gtest/gtest.h>

namespace
{
using orvane::OrvaneLookAndFeel;

// A pixel counts as ink only when its alpha is above 40 out of 255, so very faint edge pixels
// below that level do not count.
bool hasInk (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getAlpha() > 40;
}

/** Columns of the image in which any pixel carries ink. */
juce::Range<int> inkColumns (const juce::Image& image)
{
    // On an image with no ink at all both stay -1, so the result runs from -1 to 0, and the
    // callers' checks on its start then fail.
    int first = -1, last = -1;
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (hasInk (image, x, y))
            {
                // first is set at the first inked column and then kept, while last moves to every
                // later inked column; the break skips the rest of a column once one inked pixel is
                // found.
                first = first < 0 ? x : first;
                last = x;
                break;
            }
    // The end is exclusive: ink in columns 30 to 180 gives the range 30 to 181.
    return { first, last + 1 };
}

//======================================================================================================================
TEST (OrvaneLookAndFeel, BothEmbeddedFacesLoadWithNameAndGlyphs)
{
    // Each face must exist, be named "Open Sans", map "Kg" to two glyphs and give the K a
    // non-empty outline; the style is printed on failure to tell the faces apart.
    for (const auto& face : { OrvaneLookAndFeel::getRegularTypeface(), OrvaneLookAndFeel::getBoldTypeface() })
    {
        ASSERT_NE (face, nullptr);
        EXPECT_EQ (face->getName(), "Open Sans");

        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        face->getGlyphPositions ("Kg", glyphs, offsets);
        ASSERT_EQ (glyphs.size(), 2);
        juce::Path outline;
        EXPECT_TRUE (face->getOutlineForGlyph (glyphs[0], outline));
        EXPECT_FALSE (outline.getBounds().isEmpty()) << face->getStyle();
    }
    EXPECT_NE (OrvaneLookAndFeel::getRegularTypeface(), OrvaneLookAndFeel::getBoldTypeface());
    EXPECT_EQ (OrvaneLookAndFeel::getBoldTypeface()->getStyle(), "Bold");
}

TEST (OrvaneLookAndFeel, OnlyPlainBoldPicksTheBoldFace)
{
    OrvaneLookAndFeel lf;
    // Only the style that is exactly bold maps to the bold face; bold combined with italic or
    // underlined falls back to the regular face, as plain and italic do.
    const struct { const char* name; int style; bool bold; } rows[] = {
        { "plain", juce::Font::plain, false },         { "bold", juce::Font::bold, true },
        { "bold italic", juce::Font::bold | juce::Font::italic, false },
        { "bold underlined", juce::Font::bold | juce::Font::underlined, false }, { "italic", juce::Font::italic, false } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto face = lf.getTypefaceForFont (juce::Font (15.0f, row.style));
        EXPECT_EQ (face, row.bold ? OrvaneLookAndFeel::getBoldTypeface() : OrvaneLookAndFeel::getRegularTypeface());
    }
}

TEST (OrvaneLookAndFeel, ComboBoxFontHeightFollowsTheExactName)
{
    OrvaneLookAndFeel lf;
    // Height 16 goes only to these four exact names; a different case ("type"), another name or an
    // empty name gets 14. Every row must use the regular face with a kerning factor of 0.01.
    const struct { const char* name; float height; } rows[] = {
        { "Type", 16.0f }, { "SpringType", 16.0f }, { "NoiseType", 16.0f }, { "MaterialSwitch", 16.0f },
        { "type", 14.0f }, { "Mode", 14.0f }, { "", 14.0f } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        juce::ComboBox box (row.name);
        const auto font = lf.getComboBoxFont (box);
        EXPECT_FLOAT_EQ (font.getHeight(), row.height);
        EXPECT_EQ (font.getTypefacePtr(), OrvaneLookAndFeel::getRegularTypeface());
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.01f);
    }
}

TEST (OrvaneLookAndFeel, LabelFontsByName)
{
    OrvaneLookAndFeel lf;
    const juce::Font serif ("Serif", 13.0f, juce::Font::plain);
    // "pluginName" is forced to the bold face at height 27, and "ignoreFont" keeps its own serif
    // font untouched. Any other name keeps the label's size but moves to an embedded face, bold
    // only for plain bold. A height of -1 marks the rows that are checked in points instead.
    const struct { const char* name; juce::Font own; juce::Typeface::Ptr face; float height; } rows[] = {
        { "pluginName", juce::Font (12.0f), OrvaneLookAndFeel::getBoldTypeface(), 27.0f },
        { "ignoreFont", serif, serif.getTypefacePtr(), 13.0f },
        { "caption", juce::Font (20.0f, juce::Font::bold), OrvaneLookAndFeel::getBoldTypeface(), -1.0f },
        { "caption", juce::Font (20.0f, juce::Font::bold | juce::Font::italic), OrvaneLookAndFeel::getRegularTypeface(), -1.0f } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        juce::Label label (row.name);
        label.setFont (row.own);
        const auto font = lf.getLabelFont (label);
        EXPECT_EQ (font.getTypefacePtr(), row.face);
        if (row.height > 0.0f)
            EXPECT_FLOAT_EQ (font.getHeight(), row.height);
        else   // the label keeps its size in points on the embedded face
            EXPECT_NEAR (font.getHeightInPoints(), row.own.getHeightInPoints(), 0.01f);
    }
}

TEST (OrvaneLookAndFeel, TooltipOpensAwayFromTheParentCentreAndStaysInside)
{
    OrvaneLookAndFeel lf;
    const juce::Rectangle<int> window (0, 0, 912, 672);
    const auto text = juce::String ("Kick Volume");
    // This first call only measures the tooltip for this text; every row below must keep the same
    // size, so only the position changes.
    const auto first = lf.getTooltipBounds (text, { 100, 100 }, window);
    const juce::Point<int> size (first.getWidth(), first.getHeight());

    // The window centre is (456, 336). A point above and left of it opens down and right by (24,
    // 6), so (100, 100) gives (124, 106). A point below and right opens up and left, so its
    // top-left is the point minus the size plus (12, 6). The exact centre is treated like
    // above-left, giving (480, 342).
    const struct { const char* name; juce::Point<int> at; juce::Point<int> topLeft; } rows[] = {
        { "AboveLeftOfCentre", { 100, 100 }, { 124, 106 } },
        { "BelowRightOfCentre", { 700, 500 }, { 700 - (size.x + 12), 500 - (size.y + 6) } },
        { "FarCorner", { 911, 671 }, { 911 - (size.x + 12), 671 - (size.y + 6) } },
        { "OnTheCentre", { 456, 336 }, { 480, 342 } } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto bounds = lf.getTooltipBounds (text, row.at, window);
        EXPECT_EQ (bounds.getTopLeft(), row.topLeft);
        EXPECT_EQ (juce::Point<int> (bounds.getWidth(), bounds.getHeight()), size);
    }

    // a long text in a small parent is pushed back inside, never beyond
    const juce::Rectangle<int> small (0, 0, 500, 300);
    // Twelve repeats of "Cymbal Decay " make 156 characters near the top of a 500 by 300 parent.
    // The tooltip must fit inside it, end flush at x 500 and be no wider than 418.
    const auto wide = lf.getTooltipBounds (juce::String::repeatedString ("Cymbal Decay ", 12), { 240, 10 }, small);
    EXPECT_TRUE (small.contains (wide));
    EXPECT_EQ (wide.getRight(), 500);
    EXPECT_LE (wide.getWidth(), 400 + 18);
}

TEST (OrvaneLookAndFeel, MenusLiveInTheControlsParent)
{
    OrvaneLookAndFeel lf;
    juce::Component levels[5], lonely, materialNear, materialFar, optionsParent;
    // Builds a chain in which levels[0] is the top and levels[4] the deepest, each one the child
    // of the one before.
    for (int i = 1; i < 5; ++i)
        levels[i - 1].addChildComponent (levels[i]);
    materialFar.setName ("MaterialSwitch");
    materialNear.setName ("MaterialSwitch");
    levels[4].addChildComponent (materialFar);   // five ancestors: the fourth up is levels[1]
    levels[2].addChildComponent (materialNear);  // three ancestors: the fourth up is none
    juce::Component shallowSwitch, shallowParent;
    shallowSwitch.setName ("MaterialSwitch");
    shallowParent.addChildComponent (shallowSwitch);

    // Default options have neither a target nor a parent, and a null result means the menu opens
    // on the desktop.
    const juce::PopupMenu::Options none;
    // A plain target gives its own parent, and a target without one falls back to the parent in
    // the options. A "MaterialSwitch" target goes to its fourth ancestor when it has five. With
    // three ancestors it gets null, and with a single ancestor it gets that one.
    const struct { const char* name; juce::PopupMenu::Options options; juce::Component* expected; } rows[] = {
        { "TargetWithParent", none.withTargetComponent (&levels[4]), &levels[3] },
        { "TargetAloneUsesOptionsParent", none.withTargetComponent (&lonely).withParentComponent (&optionsParent), &optionsParent },
        { "NothingGivenOpensOnTheDesktop", none, nullptr },
        { "MaterialSwitchDeep", none.withTargetComponent (&materialFar), &levels[1] },
        { "MaterialSwitchThreeDown", none.withTargetComponent (&materialNear), nullptr },
        { "MaterialSwitchShallow", none.withTargetComponent (&shallowSwitch), &shallowParent } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        EXPECT_EQ (lf.getParentComponentForMenuOptions (row.options), row.expected);
    }
}

//======================================================================================================================
class PaintedItem : public ::testing::Test
{
protected:
    // The arguments after the rectangle are: not a separator, active, highlighted, ticked, no
    // submenu, the text, an empty shortcut, no icon and no text colour. The default text is 80
    // characters long, enough to reach the end of the text column.
    juce::Image paintItem (bool ticked, bool highlighted = false, bool active = true,
                           const juce::String& text = juce::String::repeatedString ("Basic Kit ", 8))
    {
        juce::Image image (juce::Image::ARGB, 200, 24, true);
        juce::Graphics g (image);
        lf.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, active, highlighted, ticked, false, text, {}, nullptr, nullptr);
        return image;
    }

    OrvaneLookAndFeel lf;
};

TEST_F (PaintedItem, TextFillsItsColumnAndNothingElse)
{
    const auto image = paintItem (false);
    const auto ink = inkColumns (image);
    // The text starts at x 30 to 32 and must end between 180 and 197.
    EXPECT_GE (ink.getStart(), 30);
    EXPECT_LE (ink.getStart(), 32);
    EXPECT_LE (ink.getEnd(), 30 + 167);
    EXPECT_GE (ink.getEnd(), 30 + 150);   // a long name uses the column to its end
    for (int x = 0; x < image.getWidth(); ++x)
        EXPECT_FALSE (hasInk (image, x, 23)) << x;   // nothing below the 22-pixel text row
}

TEST_F (PaintedItem, TickedItemShowsTheDotBesideTheText)
{
    // The short text "Init" keeps the text well to the right of the dot area, so only the tick can
    // put ink at (17, 11).
    const auto plain = paintItem (false, false, true, "Init");
    const auto ticked = paintItem (true, false, true, "Init");
    EXPECT_FALSE (hasInk (plain, 17, 11));
    EXPECT_TRUE (hasInk (ticked, 17, 11));   // centre of the dot at (14, 8, 6, 6)
    // Columns 12 and 22 lie outside the 6-pixel dot, so ink there would mean the dot is too wide
    // or misplaced.
    EXPECT_FALSE (hasInk (ticked, 12, 11));
    EXPECT_FALSE (hasInk (ticked, 22, 11));
}

TEST_F (PaintedItem, InactiveHighlightedItemKeepsItsHighlightButFadesItsText)
{
    const auto active = paintItem (false, true, true, "Init");
    const auto inactive = paintItem (false, true, false, "Init");
    // Pixel (100, 12) lies right of "Init" and shows only the highlight, which must look the same
    // and nearly opaque whether or not the item is active.
    EXPECT_EQ (active.getPixelAt (100, 12), inactive.getPixelAt (100, 12));    // highlight, right of the text
    EXPECT_GT (active.getPixelAt (100, 12).getAlpha(), 200);

    // Returns the lowest brightness, scaled to 0 to 255, found in the text area from x 30 to 69
    // and y 5 to 18.
    auto darkest = [] (const juce::Image& image)
    {
        auto level = 255.0f;
        for (int x = 30; x < 70; ++x)
            for (int y = 5; y < 19; ++y)   // inside the highlight
                level = juce::jmin (level, image.getPixelAt (x, y).getBrightness() * 255.0f);
        return level;
    };
    EXPECT_LT (darkest (active), 80.0f);
    EXPECT_GT (darkest (inactive), 120.0f);
}

TEST (OrvaneLookAndFeel, TextButtonBackgroundCornersFollowConnectedEdges)
{
    OrvaneLookAndFeel lf;
    // The button never gets this look-and-feel attached; drawButtonBackground is called on it
    // directly with a white base colour.
    auto paint = [&lf] (int w, int h, int connected)
    {
        juce::TextButton button ("Save");
        button.setSize (w, h);
        button.setConnectedEdges (connected);
        juce::Image image (juce::Image::ARGB, juce::jmax (w, 1), juce::jmax (h, 1), true);
        juce::Graphics g (image);
        lf.drawButtonBackground (g, button, juce::Colours::white, false, false);
        return image;
    };

    // Buttons one pixel wide or one pixel tall must paint nothing at all.
    for (const auto& [w, h] : { std::pair { 1, 30 }, std::pair { 60, 1 } })
    {
        const auto image = paint (w, h, 0);
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y)
                EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << w << " x " << h;
    }

    const auto round = paint (60, 30, 0);
    const auto leftConnected = paint (60, 30, juce::Button::ConnectedOnLeft);
    // Corner (0, 0) is almost clear when no edge is connected and solid when the left edge is; the
    // right-hand corner stays round in both cases.
    EXPECT_LT (round.getPixelAt (0, 0).getAlpha(), 40);            // rounded away
    EXPECT_GT (leftConnected.getPixelAt (0, 0).getAlpha(), 100);   // square corner, outlined
    EXPECT_GT (leftConnected.getPixelAt (0, 29).getAlpha(), 100);
    EXPECT_LT (leftConnected.getPixelAt (59, 0).getAlpha(), 40);   // right side stays round
}

TEST (OrvaneLookAndFeel, ButtonTextKeepsOneColourAndHalvesWhenDisabled)
{
    OrvaneLookAndFeel lf;
    // Returns the highest alpha in the painted text. The look-and-feel is attached so the button's
    // colour lookups go through it, and detached before the button is destroyed.
    auto darkestAlpha = [&lf] (bool on, bool enabled)
    {
        juce::TextButton button ("Save");
        button.setLookAndFeel (&lf);
        button.setSize (80, 24);
        button.setToggleState (on, juce::dontSendNotification);
        button.setEnabled (enabled);
        juce::Image image (juce::Image::ARGB, 80, 24, true);
        juce::Graphics g (image);
        lf.drawButtonText (g, button, false, false);
        button.setLookAndFeel (nullptr);
        auto alpha = 0;
        for (int x = 0; x < 80; ++x)
            for (int y = 0; y < 24; ++y)
                alpha = juce::jmax (alpha, static_cast<int> (image.getPixelAt (x, y).getAlpha()));
        return alpha;
    };
    // The toggle state must not change the text's strength. Disabling the button must cut the
    // alpha to about half, within 3.
    EXPECT_EQ (darkestAlpha (true, true), darkestAlpha (false, true));
    EXPECT_NEAR (darkestAlpha (false, false), darkestAlpha (false, true) / 2, 3);
}

//======================================================================================================================
TEST (WidgetFactories, ProcessorsMadeAfterTheInstallOwnTheLookAndFeel)
{
    // The factories are read before and after the install to show that createEditor is left as it
    // was while createNotifications becomes set.
    const auto before = KrevoAudioProcessor::getUiFactories();
    orvane::installWidgetFactories();
    const auto after = KrevoAudioProcessor::getUiFactories();
    EXPECT_EQ (after.createEditor, before.createEditor);   // other libraries' factories stay
    EXPECT_NE (after.createNotifications, nullptr);                 // the service is the widget library's too

    // A processor made after the install must hold an OrvaneLookAndFeel in its lookAndFeel member.
    KrevoAudioProcessor processor;
    EXPECT_NE (dynamic_cast<OrvaneLookAndFeel*> (processor.lookAndFeel.get()), nullptr);
}
} // namespace
