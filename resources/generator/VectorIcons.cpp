/*
 * Builds the SVG text of each icon from path-data strings. Small helpers format numbers and emit
 * circles, rounded rectangles, polygons and gears as path fragments, and svg wraps each fragment
 * in its own black path element with the even-odd fill rule. Inside one fragment, nested shapes
 * therefore cut holes, so a circle inside a circle gives a ring, while separate fragments of one
 * icon simply overlap. makeVectorIcons returns the name and text pairs in a fixed order.
 */
#include "resources/generator/VectorIcons.h"

#include <cmath>

namespace krevo::gen
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Two decimals are written, then trailing zeros and a bare point are dropped, but only while a
// point remains, so 100 keeps its zeros: 1.50 gives "1.5", 3.00 gives "3", and a negative value
// that rounds to zero gives "0".
juce::String num (double v)
{
    auto text = juce::String (v, 2);
    while (text.containsChar ('.') && (text.endsWithChar ('0') || text.endsWithChar ('.')))
        text = text.dropLastCharacters (1);
    return text == "-0" ? juce::String ("0") : text;
}

juce::String point (double x, double y) { return num (x) + " " + num (y); }

// A single SVG arc whose end equals its start draws nothing, so the circle is two half-arcs, from
// the left point to the right point and back.
juce::String circle (double cx, double cy, double r)
{
    return "M" + point (cx - r, cy) + " A" + num (r) + " " + num (r) + " 0 1 0 " + point (cx + r, cy)
         + " A" + num (r) + " " + num (r) + " 0 1 0 " + point (cx - r, cy) + " Z ";
}

// Starts on the top edge after the first corner and runs clockwise (sweep flag 1), one quarter arc
// per corner; the outline holds together only while r is at most half of w and of h.
juce::String roundedRect (double x, double y, double w, double h, double r)
{
    const auto arc = "A" + num (r) + " " + num (r) + " 0 0 1 ";
    return "M" + point (x + r, y) + " H" + num (x + w - r) + " " + arc + point (x + w, y + r)
         + " V" + num (y + h - r) + " " + arc + point (x + w - r, y + h)
         + " H" + num (x + r) + " " + arc + point (x, y + h - r)
         + " V" + num (y + r) + " " + arc + point (x + r, y) + " Z ";
}

juce::String polygon (std::initializer_list<std::pair<double, double>> points)
{
    juce::String d;
    for (const auto& [x, y] : points)
        d << (d.isEmpty() ? "M" : " L") << point (x, y);
    return d + " Z ";
}

// Angle 0 points up and angles grow clockwise, since y is cy minus r cos a. All teeth form one
// subpath, joined by straight chords at the inner radius, and the even-odd hole circle cuts the
// bore. With 10 teeth the pitch is 36 degrees: tooth 0 runs from -10.8 to 10.8 degrees at the root
// and from -7.2 to 7.2 at the tip, and the next root starts at 25.2.
juce::String gear (double cx, double cy, double outer, double inner, int teeth, double hole)
{
    // Trapezoid teeth: each tooth spans 40 % of its pitch at the tip and 60 % at the root.
    juce::String d;
    const auto pitch = 2.0 * pi / teeth;
    for (int i = 0; i < teeth; ++i)
    {
        const auto a = i * pitch;
        const std::pair<double, double> corners[] = { { a - 0.3 * pitch, inner }, { a - 0.2 * pitch, outer },
                                                      { a + 0.2 * pitch, outer }, { a + 0.3 * pitch, inner } };
        for (const auto& [angle, radius] : corners)
            d << (d.isEmpty() ? "M" : " L") << point (cx + radius * std::sin (angle), cy - radius * std::cos (angle));
    }
    return d + " Z " + circle (cx, cy, hole);
}

// Width and height double as the viewBox, so path units are pixels; trimEnd drops the space the
// helpers leave after Z.
juce::String svg (int width, int height, std::initializer_list<juce::String> paths)
{
    juce::String text;
    text << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
         << "\" viewBox=\"0 0 " << width << " " << height << "\">\n";
    for (const auto& d : paths)
        text << "  <path fill=\"#000000\" fill-rule=\"evenodd\" d=\"" << d.trimEnd() << "\"/>\n";
    text << "</svg>\n";
    return text;
}
} // namespace

std::vector<VectorIcon> makeVectorIcons()
{
    std::vector<VectorIcon> icons;

    // Maker mark: a ring with a tail and five dots, one per drum voice.
    juce::String dots;
    // Dot centres sit 230 from the centre, 72 degrees apart, starting straight up. At radius 72
    // they stay inside the ring's inner circle of 500, and because they are a separate path they
    // are filled rather than cut as holes.
    for (int i = 0; i < 5; ++i)
    {
        const auto a = 2.0 * pi * i / 5.0;
        dots << circle (750.0 + 230.0 * std::sin (a), 750.0 - 230.0 * std::cos (a), 72.0);
    }
    // The tail bar is its own path too, so where it crosses the ring it adds to the ring instead
    // of cutting it.
    icons.push_back ({ "quintelle-logo.svg", svg (1500, 1500, { circle (750, 750, 640) + circle (750, 750, 500), dots,
        polygon ({ { 1060, 960 }, { 1400, 1300 }, { 1300, 1400 }, { 960, 1060 } }) }) });

    icons.push_back ({ "corner.svg", svg (512, 512, {
        polygon ({ { 352, 512 }, { 512, 352 }, { 512, 416 }, { 416, 512 } }),
        polygon ({ { 176, 512 }, { 512, 176 }, { 512, 240 }, { 240, 512 } }),
        polygon ({ { 0, 512 }, { 512, 0 }, { 512, 64 }, { 64, 512 } }) }) });

    // The three dots are holes in the bubble; the tail triangle starts at y 370, above the
    // bubble's bottom at 384, so the two paths join.
    icons.push_back ({ "discord.svg", svg (640, 512, {   // chat bubble with three dots
        roundedRect (64, 48, 512, 336, 96) + circle (208, 216, 40) + circle (320, 216, 40) + circle (432, 216, 40),
        polygon ({ { 160, 370 }, { 288, 370 }, { 112, 480 } }) }) });

    icons.push_back ({ "facebook.svg", svg (512, 512, {   // a person: community page
        circle (256, 160, 96),
        "M96 464 C96 352 168 288 256 288 C344 288 416 352 416 464 Z" }) });

    // Three nested regions: the body is filled, the band between lens radii 100 and 62 is a hole,
    // and the core is filled again; the flash dot is a hole. The top bump overlaps the body from y
    // 144 to 168.
    icons.push_back ({ "instagram.svg", svg (448, 512, {   // a camera
        roundedRect (16, 144, 416, 304, 56) + circle (224, 296, 100) + circle (224, 296, 62) + circle (368, 200, 16),
        roundedRect (144, 96, 160, 72, 24) }) });

    icons.push_back ({ "twitter.svg", svg (512, 512, {   // a paper plane: short posts
        polygon ({ { 480, 32 }, { 32, 240 }, { 176, 304 }, { 400, 112 }, { 208, 336 }, { 208, 464 }, { 288, 368 }, { 384, 432 } }) }) });

    icons.push_back ({ "youtube.svg", svg (576, 512, {   // a video frame with a play mark
        roundedRect (32, 96, 512, 320, 96) + polygon ({ { 232, 176 }, { 232, 336 }, { 376, 256 } }) }) });

    icons.push_back ({ "download.svg", svg (512, 512, {
        polygon ({ { 216, 32 }, { 296, 32 }, { 296, 224 }, { 400, 224 }, { 256, 368 }, { 112, 224 }, { 216, 224 } }),
        "M32 336 H144 L208 400 H304 L368 336 H480 V448 A32 32 0 0 1 448 480 H64 A32 32 0 0 1 32 448 Z" }) });

    icons.push_back ({ "meh-blank.svg", svg (496, 512, { circle (248, 256, 240) + circle (168, 208, 34) + circle (328, 208, 34) }) });

    icons.push_back ({ "newspaper.svg", svg (576, 512, {
        roundedRect (112, 64, 432, 384, 40) + roundedRect (176, 128, 144, 112, 12) + roundedRect (352, 128, 128, 32, 10)
            + roundedRect (352, 208, 128, 32, 10) + roundedRect (176, 288, 304, 32, 10) + roundedRect (176, 360, 304, 32, 10),
        "M32 160 H96 V400 A16 16 0 0 0 112 416 V448 H80 A48 48 0 0 1 32 400 Z" }) });

    // Shared by both lock icons; the keyhole circle and slot are separate holes, since the circle
    // ends at y 370 and the slot starts at 374.
    const auto lockBody = roundedRect (32, 224, 384, 272, 48) + circle (224, 330, 40)
                        + roundedRect (206, 374, 36, 56, 12);
    icons.push_back ({ "lock-solid.svg", svg (448, 512, {
        "M96 232 V160 A128 128 0 0 1 352 160 V232 H288 V160 A64 64 0 0 0 160 160 V232 Z", lockBody }) });
    // Same shackle, except the left leg stops at y 176, above the body top at 224, which leaves
    // the gap of an open lock; the locked legs reach 232 and overlap the body.
    icons.push_back ({ "unlock-solid.svg", svg (448, 512, {
        "M96 176 V160 A128 128 0 0 1 352 160 V232 H288 V160 A64 64 0 0 0 160 160 V176 Z", lockBody }) });

    icons.push_back ({ "settings.svg", svg (640, 512, { gear (240, 272, 216, 170, 10, 72), gear (530, 128, 96, 74, 8, 32) }) });
    return icons;
}
} // namespace krevo::gen
