/*
 * Paints the fixed window background as one opaque image. paintBackground lays down a window
 * gradient and the top bar, then calls the logo, knob-panel and sequencer-panel painters in that
 * order, each drawing over what came before. The panel painters share small helpers for raised
 * panels, recessed wells, captions and name plates. They take their knob captions from the
 * knobPlaces table and KnobGeometry so the text lands under each knob strip the editor places. All
 * other coordinates are fixed pixels in the 912 x 672 layout.
 */
#include "resources/generator/SkinArt.h"

namespace krevo::gen
{
namespace
{
// Raised panel: a shadow shifted 2 px down, then the body, a dark edge and a highlight line along
// the top.
void paintPanel (juce::Graphics& g, juce::Rectangle<float> area, bool flat)
{
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillRoundedRectangle (area.translated (0.0f, 2.0f), 7.0f);
    // Flat panels use the bottom colour throughout; others run a vertical gradient from panelTop
    // to panelBottom.
    if (flat)
        g.setColour (skin::panelBottom);
    else
        g.setGradientFill (juce::ColourGradient (skin::panelTop, 0.0f, area.getY(), skin::panelBottom, 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (skin::panelEdge);
    // Reducing by half a pixel centres the 1 px edge on pixel boundaries so it stays sharp.
    g.drawRoundedRectangle (area.reduced (0.5f), 6.0f, 1.0f);
    g.setColour (skin::panelHighlight);
    // The highlight sits one pixel below the top and is inset 6 px at each end to stay clear of
    // the rounded corners.
    g.drawHorizontalLine (static_cast<int> (area.getY()) + 1, area.getX() + 6.0f, area.getRight() - 6.0f);
}

// Recessed area: dark fill with a dark rim, plus a faint light line on the bottom edge as if lit
// from above.
void paintWell (juce::Graphics& g, juce::Rectangle<float> area, float corner)
{
    g.setColour (skin::well);
    g.fillRoundedRectangle (area, corner);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawRoundedRectangle (area.reduced (0.5f), corner, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.drawHorizontalLine (static_cast<int> (area.getBottom()), area.getX() + corner, area.getRight() - corner);
}

void paintLogo (juce::Graphics& g, const SkinFonts& fonts)
{
    // Mark: an amber tile with five bars, one per drum; then the word mark.
    const juce::Rectangle<float> tile (30.0f, 29.0f, 38.0f, 38.0f);
    // The tile's gradient runs diagonally from its top-left to its bottom-right corner.
    g.setGradientFill (juce::ColourGradient (skin::accentLight, tile.getX(), tile.getY(), skin::accent.darker (0.25f),
                                             tile.getRight(), tile.getBottom(), false));
    g.fillRoundedRectangle (tile, 8.0f);
    const float heights[] = { 22.0f, 14.0f, 26.0f, 10.0f, 18.0f };
    for (int i = 0; i < 5; ++i)
    {
        // Bars start 7 px into the tile and step 5.4 px. For example, bar 0 is at x = 37 and,
        // being 22 high, spans y 39 to 61, since every bar's bottom sits 6 px above the tile's
        // bottom at 67.
        const auto x = tile.getX() + 7.0f + static_cast<float> (i) * 5.4f;
        g.setColour (juce::Colour (0xff1d1e20));
        g.fillRoundedRectangle (x, tile.getBottom() - 6.0f - heights[i], 3.2f, heights[i], 1.6f);
    }

    g.setColour (juce::Colour (0xffeceef0));
    g.setFont (fonts.font (33.0f, true, 0.1f));
    g.drawText ("KREVO", juce::Rectangle<float> (78.0f, 22.0f, 170.0f, 38.0f), juce::Justification::centredLeft);
    g.setColour (skin::captionDim);
    g.setFont (fonts.font (10.0f, false, 0.42f));
    g.drawText ("DRUM MACHINE", juce::Rectangle<float> (80.0f, 56.0f, 170.0f, 13.0f), juce::Justification::centredLeft);
}

// Defaults give the standard bold caption at 9.5 px in the caption colour; callers pass a height
// and colour for dimmer or smaller labels.
void paintCaption (juce::Graphics& g, const SkinFonts& fonts, const juce::String& text, juce::Rectangle<float> area,
                   float height = 9.5f, juce::Colour colour = skin::caption)
{
    g.setColour (colour);
    g.setFont (fonts.font (height, true, 0.12f));
    // The final false turns off ellipsis, so over-long text is not shortened with dots.
    g.drawText (text, area, juce::Justification::centred, false);
}

void paintNamePlate (juce::Graphics& g, const SkinFonts& fonts, const juce::String& name, float centreX)
{
    // The plate is 94 px wide, centred on centreX, at a fixed y of 420 near the bottom of the knob
    // panels.
    const juce::Rectangle<float> plate (centreX - 47.0f, 420.0f, 94.0f, 19.0f);
    g.setColour (juce::Colour (0xff1e1f22));
    g.fillRoundedRectangle (plate, 4.0f);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawRoundedRectangle (plate.reduced (0.5f), 4.0f, 1.0f);
    g.setColour (skin::accent);
    // Two short accent dashes sit 10 px in from each end of the plate, on its vertical centre.
    g.fillRect (plate.getX() + 10.0f, plate.getCentreY() - 1.0f, 8.0f, 2.0f);
    g.fillRect (plate.getRight() - 18.0f, plate.getCentreY() - 1.0f, 8.0f, 2.0f);
    paintCaption (g, fonts, name, plate, 10.5f, juce::Colour (0xffe2e5e8));
}

void paintKnobPanel (juce::Graphics& g, const SkinFonts& fonts)
{
    // Two raised panels: the wide one holds the five voice columns, the narrow one the master
    // knobs.
    paintPanel (g, { 36.0f, 80.0f, 602.0f, 366.0f }, false);
    paintPanel (g, { 646.0f, 80.0f, 232.0f, 366.0f }, false);

    // Column dividers halfway between the voice columns.
    for (const auto x : { 158, 278, 397, 517 })
    {
        g.setColour (juce::Colour (0xff1f2023));
        g.fillRect (x, 92, 1, 322);
        g.setColour (juce::Colours::white.withAlpha (0.05f));
        g.fillRect (x + 1, 92, 1, 322);
    }
    // Row guides between the knob rows of each voice column.
    for (int column = 0; column < 5; ++column)
        for (const auto y : { 224, 328 })
        {
            // Columns step 120 px from x = 48 and each guide is 98 px wide; for example, column 2
            // spans x 288 to 386.
            const auto left = 48 + column * 120;
            g.setColour (juce::Colour (0xff26282b));
            g.fillRect (left, y, 98, 1);
            g.setColour (juce::Colours::white.withAlpha (0.04f));
            g.fillRect (left, y + 1, 98, 1);
        }

    // Two dark-over-light line pairs split the master panel into three rows of knobs.
    g.setColour (juce::Colour (0xff1f2023));
    g.fillRect (662, 200, 200, 1);
    g.fillRect (662, 322, 200, 1);
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.fillRect (662, 201, 200, 1);
    g.fillRect (662, 323, 200, 1);

    for (const auto& place : knobPlaces)
    {
        // Pan places get the L/R marks and a caption 21 px below their top; round knobs put their
        // caption at the geometry's captionTop offset.
        if (place.kind == KnobPlace::Kind::pan)
        {
            paintPanLetters (g, place, fonts);
            paintCaption (g, fonts, place.caption, { static_cast<float> (place.x), static_cast<float> (place.y) + 21.0f,
                                                     static_cast<float> (place.width), 11.0f });
            continue;
        }

        // Chosen by frame height, so a 103 px reverb frame gets a lower caption offset than a 93
        // px master frame.
        const auto geo = KnobGeometry::forFrameHeight (place.frameHeight);
        paintCaption (g, fonts, place.caption, { static_cast<float> (place.x), static_cast<float> (place.y) + geo.captionTop,
                                           static_cast<float> (place.width), 12.0f });
    }

    const char* names[] = { "KICK", "SNARE", "HI HAT 1", "HI HAT 2", "CYMBAL" };
    for (int t = 0; t < 5; ++t)
        paintNamePlate (g, fonts, names[t], 97.5f + 119.8f * static_cast<float> (t));
    paintNamePlate (g, fonts, "MASTER", 762.0f);
}

void paintMenuBox (juce::Graphics& g, juce::Rectangle<float> area)
{
    // A menu box is a small well with an extra lighter inner outline 1.5 px inside.
    paintWell (g, area, 3.0f);
    g.setColour (juce::Colour (0xff3a3c40));
    g.drawRoundedRectangle (area.reduced (1.5f), 2.5f, 1.0f);
}

void paintDragOut (juce::Graphics& g, const SkinFonts& fonts)
{
    // The drag-out area is 55 x 35 px, its fill inset half a pixel.
    const juce::Rectangle<float> area (354.0f, 467.0f, 55.0f, 35.0f);
    g.setColour (juce::Colour (0xff232427));
    g.fillRoundedRectangle (area.reduced (0.5f), 4.0f);
    juce::Path outline;
    outline.addRoundedRectangle (area.reduced (1.0f), 4.0f);
    juce::Path dashed;
    const float dashes[] = { 3.0f, 2.0f };
    // Converts the outline into a path of 3 px dashes separated by 2 px gaps, 1 px wide; it is
    // then filled rather than stroked.
    juce::PathStrokeType (1.0f).createDashedStroke (dashed, outline, dashes, 2);
    g.setColour (juce::Colour (0xff6a6e74));
    g.fillPath (dashed);

    // A five-pin connector face, the usual sign for MIDI.
    const juce::Point<float> centre (371.0f, 484.5f);
    g.setColour (skin::caption);
    g.drawEllipse (centre.x - 9.0f, centre.y - 9.0f, 18.0f, 18.0f, 1.6f);
    // A small notch at the bottom of the connector circle.
    g.fillRect (centre.x - 1.5f, centre.y + 6.0f, 3.0f, 2.5f);
    for (int i = 0; i < 5; ++i)
    {
        // Five pins on a 5 px circle, starting at -pi/2 (nine o'clock in JUCE's angle convention)
        // and stepping pi/4 clockwise, so they span the upper half from nine to three o'clock.
        const auto p = centre.getPointOnCircumference (5.0f, -1.5707963f + static_cast<float> (i) * 0.7853982f);
        g.fillEllipse (p.x - 1.2f, p.y - 1.2f, 2.4f, 2.4f);
    }

    paintCaption (g, fonts, "MIDI", { 382.0f, 474.0f, 25.0f, 11.0f }, 9.0f);
    paintCaption (g, fonts, "DRAG", { 382.0f, 486.0f, 25.0f, 10.0f }, 7.5f, skin::accent);
}

void paintSequencerPanel (juce::Graphics& g, const SkinFonts& fonts)
{
    // Flat panel spanning nearly the full window width below the knob panels.
    paintPanel (g, { 10.0f, 452.0f, 892.0f, 210.0f }, true);

    paintMenuBox (g, { 160.0f, 476.0f, 85.0f, 20.0f });
    paintMenuBox (g, { 259.0f, 476.0f, 85.0f, 20.0f });
    paintCaption (g, fonts, "PATTERN", { 160.0f, 463.0f, 85.0f, 11.0f }, 8.0f, skin::captionDim);
    paintCaption (g, fonts, "RATE", { 259.0f, 463.0f, 85.0f, 11.0f }, 8.0f, skin::captionDim);
    paintDragOut (g, fonts);

    g.setColour (skin::caption);
    g.setFont (fonts.font (12.0f, true, 0.25f));
    g.drawText ("STEP SEQUENCER", juce::Rectangle<float> (640.0f, 474.0f, 240.0f, 16.0f), juce::Justification::centredRight);
    g.setColour (skin::captionDim);
    g.setFont (fonts.font (9.0f, false, 0.1f));
    g.drawText ("5 TRACKS  /  32 STEPS", juce::Rectangle<float> (640.0f, 490.0f, 240.0f, 12.0f), juce::Justification::centredRight);

    // One recessed field behind the step bar, the grid and the track buttons, so the
    // opaque button pictures sit on the colour they were drawn on.
    paintWell (g, { 95.0f, 516.0f, 790.0f, 125.0f }, 5.0f);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    // A dark 1 px line across the well, separating the step number row from the grid below.
    g.fillRect (146, 537, 643, 1);

    // Beat groups: a faint bar under every four numbers.
    for (int group = 0; group < 8; ++group)
    {
        // Eight groups of 80 px from x = 148 cover 32 steps; each bar is 79 px wide to leave a 1
        // px gap, and colours alternate so neighbouring groups differ.
        g.setColour (group % 2 == 0 ? skin::accent.withAlpha (0.35f) : skin::accentLight.withAlpha (0.2f));
        g.fillRect (148 + group * 80, 640, 79, 1);
    }

    paintCaption (g, fonts, "M", { 99.0f, 520.0f, 16.0f, 14.0f }, 9.0f, skin::captionDim);
    paintCaption (g, fonts, "S", { 121.0f, 520.0f, 16.0f, 14.0f }, 9.0f, skin::captionDim);
    paintCaption (g, fonts, "AUTO", { 796.0f, 520.0f, 27.0f, 14.0f }, 7.0f, skin::captionDim);
    paintCaption (g, fonts, "RND", { 828.0f, 520.0f, 24.0f, 14.0f }, 7.0f, skin::captionDim);
    paintCaption (g, fonts, "CLR", { 859.0f, 520.0f, 21.0f, 14.0f }, 7.0f, skin::captionDim);

    const char* names[] = { "KICK", "SNARE", "HAT 1", "HAT 2", "CYMBAL" };
    for (int t = 0; t < 5; ++t)
    {
        // Track rows step 20 px upwards from y = 620, so KICK is the bottom row and CYMBAL (t = 4)
        // the top one at y = 540.
        const auto y = 620.0f - 20.0f * static_cast<float> (t);
        g.setColour (skin::caption);
        g.setFont (fonts.font (9.5f, true, 0.12f));
        g.drawText (names[t], juce::Rectangle<float> (14.0f, y, 74.0f, 15.0f), juce::Justification::centredRight);
    }
}
} // namespace

// Builds the full background; each helper draws over what came before, so the order of the calls
// decides what sits on top.
juce::Image paintBackground (const SkinFonts& fonts)
{
    // Plain RGB with no alpha channel, since the background is always fully covered.
    juce::Image image (juce::Image::RGB, 912, 672, true, juce::SoftwareImageType());
    juce::Graphics g (image);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2a2b2d), 0.0f, 0.0f, juce::Colour (0xff222325), 0.0f, 672.0f, false));
    g.fillAll();

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff242528), 0.0f, 0.0f, skin::topBar, 0.0f, 74.0f, false));
    g.fillRect (0, 0, 912, 74);
    // A dark line then a light line under the 74 px top bar form a bevel between the bar and the
    // panels.
    g.setColour (juce::Colour (0xff0e0f10));
    g.fillRect (0, 74, 912, 1);
    g.setColour (juce::Colour (0xff37393c));
    g.fillRect (0, 75, 912, 1);

    paintLogo (g, fonts);
    paintKnobPanel (g, fonts);
    paintSequencerPanel (g, fonts);
    return image;
}
} // namespace krevo::gen
