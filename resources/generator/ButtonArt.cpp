/*
 * Paints skin and top-bar pictures in code with JUCE Graphics into software images. paintSkinImage
 * maps a skin number to one painter: most numbers come in off/on pairs, numbers 45 to 108 become
 * step-number tiles, and unlisted numbers yield a tiny placeholder. paintTopBarButtons returns
 * named off/on icons drawn at twice button size, while paintLockBadge and paintTwo each draw a
 * single picture. The helpers makeImage and paintPad give the buttons a shared backing and key
 * look, and all drawing state is local to each call.
 */
#include "resources/generator/SkinArt.h"

#include <algorithm>

namespace krevo::gen
{
namespace
{
// Opaque images use RGB and are pre-filled with skin::well, because an RGB image has no alpha to
// leave corners clear; the others start fully transparent.
juce::Image makeImage (int width, int height, bool opaque)
{
    juce::Image image (opaque ? juce::Image::RGB : juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    if (opaque)
        juce::Graphics (image).fillAll (skin::well);
    return image;
}

/** A small rounded key; lit keys glow in their colour. */
void paintPad (juce::Graphics& g, juce::Rectangle<float> area, float corner, bool lit, juce::Colour litColour)
{
    // A dark copy is drawn 0.6 px lower first, so the gradient body on top leaves a thin shadow
    // along the bottom edge.
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRoundedRectangle (area.translated (0.0f, 0.6f), corner);
    const auto top = lit ? litColour.brighter (0.25f) : juce::Colour (0xff45484d);
    const auto bottom = lit ? litColour.darker (0.15f) : juce::Colour (0xff2f3135);
    g.setGradientFill (juce::ColourGradient (top, 0.0f, area.getY(), bottom, 0.0f, area.getBottom(), false));
    // The body is inset half a pixel so the shadow still shows around it.
    g.fillRoundedRectangle (area.reduced (0.5f), corner);
    g.setColour (juce::Colours::white.withAlpha (lit ? 0.35f : 0.1f));
    // One-pixel highlight near the top, stopping short of the rounded corners by the corner
    // radius; it is brighter when lit.
    g.drawHorizontalLine (static_cast<int> (area.getY() + 1.0f), area.getX() + corner, area.getRight() - corner);
}

juce::Colour glyphColour (bool lit) { return lit ? juce::Colour (0xff1b1c1e) : skin::caption; }

juce::Image trackButton (int width, bool lit, juce::Colour litColour, const std::function<void (juce::Graphics&, juce::Rectangle<float>)>& glyph)
{
    // Track buttons are 15 px tall at any width; the pad leaves half a pixel at the edges and is
    // 13.5 px high.
    auto image = makeImage (width, 15, true);
    juce::Graphics g (image);
    const juce::Rectangle<float> pad (0.5f, 0.5f, static_cast<float> (width) - 1.0f, 13.5f);
    paintPad (g, pad, 2.5f, lit, litColour);
    g.setColour (glyphColour (lit));
    glyph (g, pad);
    return image;
}

juce::Image letterButton (const SkinFonts& fonts, const juce::String& letter, bool lit, juce::Colour litColour)
{
    // The lambda captures fonts and letter by reference and runs inside trackButton, before
    // letterButton returns.
    return trackButton (16, lit, litColour, [&] (juce::Graphics& g, juce::Rectangle<float> pad)
    {
        g.setFont (fonts.font (10.0f, true));
        g.drawText (letter, pad.translated (0.0f, -0.5f), juce::Justification::centred);
    });
}

void cycleGlyph (juce::Graphics& g, juce::Rectangle<float> pad)
{
    const auto c = pad.getCentre();
    juce::Path arc;
    // Arc from 0.5 to 5.3 radians, measured clockwise from twelve o'clock, which leaves a gap near
    // the top; radius 4 fits the 13.5 px pad.
    arc.addCentredArc (c.x, c.y, 4.0f, 4.0f, 0.0f, 0.5f, 5.3f, true);
    g.strokePath (arc, juce::PathStrokeType (1.3f));
    // The arrowhead sits at the arc's start angle, 0.5 rad, where the gap begins.
    const auto tip = c.getPointOnCircumference (4.0f, 0.5f);
    juce::Path head;
    head.addTriangle (tip.x - 2.6f, tip.y - 1.0f, tip.x + 1.8f, tip.y - 2.6f, tip.x + 0.8f, tip.y + 2.2f);
    g.fillPath (head);
}

void clearGlyph (juce::Graphics& g, juce::Rectangle<float> pad)
{
    const auto c = pad.getCentre();
    g.drawLine (c.x - 3.0f, c.y - 3.0f, c.x + 3.0f, c.y + 3.0f, 1.5f);
    g.drawLine (c.x - 3.0f, c.y + 3.0f, c.x + 3.0f, c.y - 3.0f, 1.5f);
}

void diceGlyph (juce::Graphics& g, juce::Rectangle<float> pad)
{
    const auto die = juce::Rectangle<float> (9.0f, 9.0f).withCentre (pad.getCentre());
    g.drawRoundedRectangle (die, 2.0f, 1.1f);
    // Three pips on the diagonal, at 2.8, 4.5 and 6.2 px inside the 9 px die.
    for (const auto& [dx, dy] : { std::pair { 2.8f, 2.8f }, std::pair { 4.5f, 4.5f }, std::pair { 6.2f, 6.2f } })
        g.fillEllipse (die.getX() + dx - 0.9f, die.getY() + dy - 0.9f, 1.8f, 1.8f);
}

juce::Image stepPad (bool lit, bool groupB)
{
    // Off pads are opaque on the grid's colour; lit pads keep their corners clear.
    auto image = makeImage (19, 19, ! lit);
    juce::Graphics g (image);
    const juce::Rectangle<float> pad (0.5f, 0.5f, 18.0f, 17.5f);
    if (lit)
    {
        paintPad (g, pad, 3.0f, true, groupB ? skin::accentLight : skin::accent);
        g.setColour (juce::Colours::white.withAlpha (0.25f));
        // Shine: a 4 px band across the upper part of the lit pad, inset 4 px on each side.
        g.fillRoundedRectangle (pad.reduced (4.0f).withHeight (4.0f), 2.0f);
    }
    else
    {
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.fillRoundedRectangle (pad.translated (0.0f, 0.6f), 3.0f);
        const auto top = groupB ? juce::Colour (0xff4a4d52) : juce::Colour (0xff3b3e42);
        const auto bottom = groupB ? juce::Colour (0xff393c40) : juce::Colour (0xff2c2e32);
        g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, bottom, 0.0f, 18.0f, false));
        g.fillRoundedRectangle (pad.reduced (0.5f), 3.0f);
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        // The off pad draws its shadow, gradient and highlight inline with its own greys instead
        // of calling paintPad; this line sits at y = 1 from x 3 to 16.
        g.drawHorizontalLine (1, 3.0f, 16.0f);
    }
    return image;
}

juce::Image stepNumber (const SkinFonts& fonts, const juce::String& text, bool lit)
{
    auto image = makeImage (19, 16, true);
    juce::Graphics g (image);
    const juce::Rectangle<float> pad (0.5f, 1.0f, 18.0f, 14.0f);
    g.setColour (lit ? juce::Colour (0xff3a3d41) : juce::Colour (0xff232427));
    g.fillRoundedRectangle (pad, 2.5f);
    if (lit)
    {
        g.setColour (skin::accent);
        // Lit numbers get an accent underline 1.6 px tall, 3 px in from each side and 2 px above
        // the pad's bottom.
        g.fillRoundedRectangle (pad.getX() + 3.0f, pad.getBottom() - 2.0f, pad.getWidth() - 6.0f, 1.6f, 0.8f);
    }
    g.setColour (lit ? skin::accentLight : juce::Colour (0xff6a6e74));
    g.setFont (fonts.font (9.5f, true));
    g.drawText (text, pad.translated (0.0f, -0.5f), juce::Justification::centred);
    return image;
}

juce::Image playhead()
{
    auto image = makeImage (21, 16, true);
    juce::Graphics g (image);
    g.setColour (skin::accent);
    g.fillRoundedRectangle (0.5f, 0.5f, 20.0f, 15.0f, 3.0f);
    g.setColour (juce::Colour (0xff1b1c1e));
    juce::Path marker;
    marker.addTriangle (6.5f, 5.0f, 14.5f, 5.0f, 10.5f, 10.5f);
    g.fillPath (marker);
    return image;
}

juce::Image runToggle (bool on)
{
    // Square 50 px toggle; filling with the panel colour covers the well fill, so the pad sits on
    // the panel.
    auto image = makeImage (50, 50, true);
    juce::Graphics g (image);
    g.fillAll (skin::panelBottom);
    const juce::Rectangle<float> pad (3.0f, 3.0f, 44.0f, 44.0f);
    paintPad (g, pad, 7.0f, on, skin::accent);
    g.setColour (on ? juce::Colour (0xff1b1c1e) : skin::caption);
    if (on)
    {
        // On shows a stop square and off a play triangle.
        g.fillRoundedRectangle (juce::Rectangle<float> (14.0f, 14.0f).withCentre (pad.getCentre()), 2.0f);
    }
    else
    {
        juce::Path play;
        const auto c = pad.getCentre();
        play.addTriangle (c.x - 6.0f, c.y - 8.0f, c.x - 6.0f, c.y + 8.0f, c.x + 9.0f, c.y);
        g.fillPath (play);
    }
    return image;
}

juce::Image powerToggle (const SkinFonts& fonts, bool on)
{
    // Transparent, unlike the other buttons, so its rounded corners show whatever lies behind.
    auto image = makeImage (75, 52, false);
    juce::Graphics g (image);
    const juce::Rectangle<float> pad (2.0f, 3.0f, 71.0f, 46.0f);
    // The pad is always drawn unlit; only the LED and the text change with the state.
    paintPad (g, pad, 7.0f, false, skin::accent);

    const juce::Point<float> led (17.0f, 26.0f);
    if (on)
    {
        // Radial gradient (last argument true) fading the accent from 0.55 alpha at the LED centre
        // to nothing 11 px out, matching the 22 px glow disc.
        g.setGradientFill (juce::ColourGradient (skin::accent.withAlpha (0.55f), led.x, led.y, skin::accent.withAlpha (0.0f),
                                                 led.x + 11.0f, led.y, true));
        g.fillEllipse (led.x - 11.0f, led.y - 11.0f, 22.0f, 22.0f);
    }
    g.setColour (on ? skin::accentLight : juce::Colour (0xff4a3a30));
    g.fillEllipse (led.x - 4.5f, led.y - 4.5f, 9.0f, 9.0f);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawEllipse (led.x - 4.5f, led.y - 4.5f, 9.0f, 9.0f, 1.0f);

    g.setColour (on ? juce::Colour (0xffeceef0) : skin::caption);
    g.setFont (fonts.font (13.0f, true, 0.12f));
    g.drawText ("SEQ", juce::Rectangle<float> (27.0f, 12.0f, 42.0f, 17.0f), juce::Justification::centred);
    g.setColour (on ? skin::accent : skin::captionDim);
    g.setFont (fonts.font (8.0f, true, 0.2f));
    g.drawText (on ? "ON" : "OFF", juce::Rectangle<float> (27.0f, 29.0f, 42.0f, 11.0f), juce::Justification::centred);
    return image;
}

juce::Image placeholder()
{
    return makeImage (4, 4, true);
}

// The window shows this 2 x 1 picture at (766, 407), left of the Master Gain caption on a plain stretch of panel:
// clear, so it leaves no mark there.
juce::Image lineImage()
{
    // Clear 2 x 1 image: ARGB with nothing drawn on it.
    return makeImage (2, 1, false);
}

// --- Top bar: pictures at twice the button size, drawn as strokes that stay crisp when halved.

using IconPainter = std::function<void (juce::Graphics&, juce::Rectangle<float>, juce::Colour)>;

juce::Image iconImage (int width, int height, juce::Colour colour, const IconPainter& paint)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    paint (g, image.getBounds().toFloat(), colour);
    return image;
}

// Shared 3 px rounded stroke for the icons, which comes to about 1.5 px when a picture is halved.
const juce::PathStrokeType iconStroke (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

void chevron (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, bool up)
{
    const auto c = area.getCentre();
    juce::Path p;
    // For up, the ends sit 4 px below the centre and the apex 4 px above, so it points up; down
    // swaps the signs.
    const auto dy = up ? 4.0f : -4.0f;
    p.startNewSubPath (c.x - 8.0f, c.y + dy);
    p.lineTo (c.x, c.y - dy);
    p.lineTo (c.x + 8.0f, c.y + dy);
    g.setColour (colour);
    g.strokePath (p, juce::PathStrokeType (3.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void floppy (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    const auto box = juce::Rectangle<float> (26.0f, 26.0f).withCentre (area.getCentre());
    juce::Path body;
    body.startNewSubPath (box.getX(), box.getY() + 3.0f);
    body.lineTo (box.getRight() - 6.0f, box.getY());
    body.lineTo (box.getRight(), box.getY() + 6.0f);
    body.lineTo (box.getRight(), box.getBottom());
    body.lineTo (box.getX(), box.getBottom());
    body.closeSubPath();
    // Rounding the finished outline softens all five corners, including the clipped one at top
    // right.
    body = body.createPathWithRoundedCorners (3.0f);
    g.setColour (colour);
    g.strokePath (body, iconStroke);
    g.fillRoundedRectangle (box.getX() + 6.0f, box.getY() + 3.0f, 11.0f, 7.0f, 1.5f);
    g.drawRoundedRectangle (box.getX() + 5.0f, box.getY() + 15.0f, 16.0f, 8.0f, 1.5f, 2.4f);
}

void trash (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    const auto c = area.getCentre();
    g.setColour (colour);
    g.drawLine (c.x - 12.0f, c.y - 8.0f, c.x + 12.0f, c.y - 8.0f, 3.0f);
    g.fillRoundedRectangle (c.x - 4.5f, c.y - 13.0f, 9.0f, 4.0f, 1.5f);
    juce::Path can;
    can.startNewSubPath (c.x - 9.0f, c.y - 5.0f);
    can.lineTo (c.x - 7.5f, c.y + 13.0f);
    can.lineTo (c.x + 7.5f, c.y + 13.0f);
    can.lineTo (c.x + 9.0f, c.y - 5.0f);
    g.strokePath (can.createPathWithRoundedCorners (2.0f), iconStroke);
    for (const auto dx : { -3.5f, 3.5f })
        g.drawLine (c.x + dx, c.y - 1.0f, c.x + dx * 0.9f, c.y + 9.0f, 2.2f);
}

void dice (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    const auto c = area.getCentre();
    const auto box = juce::Rectangle<float> (22.0f, 22.0f).withCentre (c);
    juce::Path die;
    die.addRoundedRectangle (box, 5.0f);
    // Turns 0.26 rad about the centre; the outline gets the turn through strokePath's transform.
    const auto turn = juce::AffineTransform::rotation (0.26f, c.x, c.y);
    g.setColour (colour);
    g.strokePath (die, iconStroke, turn);
    for (const auto& [dx, dy] : { std::pair { -5.5f, -5.5f }, std::pair { 5.5f, -5.5f }, std::pair { 0.0f, 0.0f },
                                  std::pair { -5.5f, 5.5f }, std::pair { 5.5f, 5.5f } })
    {
        // The pips are moved by the same rotation so they stay inside the turned die.
        auto p = juce::Point<float> (c.x + dx, c.y + dy).transformedBy (turn);
        g.fillEllipse (p.x - 2.0f, p.y - 2.0f, 4.0f, 4.0f);
    }
}

void bell (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    const auto c = area.getCentre();
    juce::Path p;
    p.startNewSubPath (c.x - 10.0f, c.y + 7.0f);
    p.quadraticTo (c.x - 7.0f, c.y + 4.0f, c.x - 7.0f, c.y - 2.0f);
    p.cubicTo (c.x - 7.0f, c.y - 9.0f, c.x - 4.0f, c.y - 11.0f, c.x, c.y - 11.0f);
    p.cubicTo (c.x + 4.0f, c.y - 11.0f, c.x + 7.0f, c.y - 9.0f, c.x + 7.0f, c.y - 2.0f);
    p.quadraticTo (c.x + 7.0f, c.y + 4.0f, c.x + 10.0f, c.y + 7.0f);
    p.closeSubPath();
    g.setColour (colour);
    g.strokePath (p, iconStroke);
    g.fillEllipse (c.x - 3.0f, c.y + 9.0f, 6.0f, 5.0f);
    g.fillEllipse (c.x - 1.8f, c.y - 15.0f, 3.6f, 4.0f);
}

void moreDots (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    const auto c = area.getCentre();
    g.setColour (colour);
    for (const auto dx : { -9.0f, 0.0f, 9.0f })
        g.fillEllipse (c.x + dx - 3.0f, c.y - 3.0f, 6.0f, 6.0f);
}

void power (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    const auto c = area.getCentre();
    juce::Path ring;
    // The ring leaves 0.6 rad open on each side of twelve o'clock, and the stem drawn next fills
    // that gap.
    ring.addCentredArc (c.x, c.y + 1.5f, 10.0f, 10.0f, 0.0f, 0.6f, 6.283185f - 0.6f, true);
    g.setColour (colour);
    g.strokePath (ring, iconStroke);
    g.drawLine (c.x, c.y - 12.0f, c.x, c.y - 1.0f, 3.2f);
}
} // namespace

juce::String stepNumberText (int k)
{
    // Builds 1 to 32 as strings and sorts them as text (the argument is ignoreCase, not a
    // direction), giving 1, 10, 11, ..., 19, 2, 20, ..., 29, 3, 30, 31, 32, 4, ..., 9. So k = 1
    // gives "10" and k = 11 gives "2"; an index outside 0..31 gives an empty string.
    juce::StringArray texts;
    for (int n = 1; n <= 32; ++n)
        texts.add (juce::String (n));
    texts.sort (false);
    return texts[k];
}

juce::Image paintSkinImage (int number, const SkinFonts& fonts)
{
    // 64 numbers, two per tile: k = (number - 45) / 2 picks the text, and an odd offset means lit.
    // Number 47 gives k = 1, "10", unlit; 48 gives the same text lit.
    if (number >= 45 && number <= 108)
        return stepNumber (fonts, stepNumberText ((number - 45) / 2), (number - 45) % 2 == 1);

    // In each pair the higher number is the lit or on state; for example, 16 is M unlit and 17 is
    // M lit.
    switch (number)
    {
        case 1: case 2:     return trackButton (21, number == 2, skin::accent, cycleGlyph);
        case 114: case 115: return trackButton (21, number == 115, skin::accentLight, clearGlyph);
        case 16: case 17:   return letterButton (fonts, "M", number == 17, skin::red);
        case 43: case 44:   return letterButton (fonts, "S", number == 44, juce::Colour (0xfff2c94c));
        case 32: case 33:   return trackButton (24, number == 33, skin::accentLight, diceGlyph);
        case 28: case 29:   return runToggle (number == 29);
        case 30: case 31:   return powerToggle (fonts, number == 31);
        case 34:            return playhead();
        // 37/38 draw the groupB pads with their lighter greys and accentLight, and 40/41 draw the
        // other group.
        case 37: case 38:   return stepPad (number == 38, true);
        case 40: case 41:   return stepPad (number == 41, false);
        case 15:            return lineImage();
        // Every number not listed, such as 3 or 109, becomes a 4 x 4 image filled with the well
        // colour.
        default:            return placeholder();
    }
}

std::vector<std::pair<juce::String, juce::Image>> paintTopBarButtons()
{
    // Grey pictures (several are stored as grey + alpha): lit is near white, the bypassed switch dark.
    const auto off = juce::Colour (0xff8f9399);
    const auto on = juce::Colour (0xfff0f1f2);
    const auto up = [] (juce::Graphics& g, juce::Rectangle<float> a, juce::Colour c) { chevron (g, a, c, true); };
    const auto down = [] (juce::Graphics& g, juce::Rectangle<float> a, juce::Colour c) { chevron (g, a, c, false); };
    // Name, width and height in pixels at twice button size, and painter: the chevrons are 42 x
    // 24, the large buttons 62 x 50 and the round ones 40 x 40.
    const std::tuple<const char*, int, int, IconPainter> icons[] = {
        { "prev", 42, 24, up }, { "next", 42, 24, down }, { "save", 62, 50, floppy }, { "delete", 62, 50, trash },
        { "random", 62, 50, dice }, { "bell", 40, 40, bell }, { "more", 40, 40, moreDots }, { "bypass", 40, 40, power } };

    std::vector<std::pair<juce::String, juce::Image>> images;
    // Two entries per icon, off then on, so the eight icons give sixteen images named like
    // prev_off_2x.png.
    for (const auto& [name, width, height, painter] : icons)
    {
        // The bypass switch shows its "on" picture while the sound runs, and the dark one when bypassed.
        const auto isBypass = juce::String (name) == "bypass";
        images.emplace_back (juce::String (name) + "_off_2x.png", iconImage (width, height, isBypass ? juce::Colour (0xff575b60) : off, painter));
        images.emplace_back (juce::String (name) + "_on_2x.png", iconImage (width, height, on, painter));
    }
    return images;
}

juce::Image paintLockBadge (bool locked)
{
    juce::Image image (juce::Image::ARGB, 64, 64, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setColour (juce::Colour (0xff1b1c1e).withAlpha (0.9f));
    g.fillEllipse (2.0f, 2.0f, 60.0f, 60.0f);
    const auto colour = locked ? skin::accent : skin::caption;
    g.setColour (colour);
    g.drawEllipse (3.0f, 3.0f, 58.0f, 58.0f, 3.0f);

    juce::Path shackle;
    // Unlocking lifts the left leg and the arc by 6 px, so the left leg runs from y 25 to 18 while
    // the right leg still ends at y 31 inside the body.
    const auto lift = locked ? 0.0f : 6.0f;
    shackle.startNewSubPath (22.0f, 31.0f - lift);
    shackle.lineTo (22.0f, 24.0f - lift);
    // Half circle from nine to three o'clock (JUCE angles run clockwise from twelve), joined to
    // the left leg's top without a new subpath.
    shackle.addCentredArc (32.0f, 24.0f - lift, 10.0f, 10.0f, 0.0f, -1.5707963f, 1.5707963f, false);
    shackle.lineTo (42.0f, 31.0f);   // the right leg stays in the body; the open lock lifts the left one
    g.strokePath (shackle, juce::PathStrokeType (5.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    // The body is drawn after the shackle, so it covers the legs' lower ends.
    g.fillRoundedRectangle (17.0f, 30.0f, 30.0f, 21.0f, 4.0f);
    g.setColour (juce::Colour (0xff1b1c1e));
    // Keyhole in the dark fill colour: a 6 px round head with a 2.4 px slot below it.
    g.fillEllipse (29.0f, 36.0f, 6.0f, 6.0f);
    g.fillRect (30.8f, 40.0f, 2.4f, 6.0f);
    return image;
}

juce::Image paintTwo (const SkinFonts& fonts)
{
    juce::Image image (juce::Image::ARGB, 8, 10, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setColour (skin::caption);
    g.setFont (fonts.font (12.0f, true));
    // Shifted up half a pixel, as the other glyph texts here are; false stops JUCE from replacing
    // text that is too wide with an ellipsis.
    g.drawText ("2", image.getBounds().toFloat().translated (0.0f, -0.5f), juce::Justification::centred, false);
    return image;
}

} // namespace krevo::gen
