/*
 * Renders knob film strips. paintKnobStrip allocates a transparent image 65 frames tall and paints
 * each frame at its own offset: a horizontal pan bar for pan places, or a round knob for the
 * others. Each frame gets a travel position from 0 to 1. Round knobs take their centre, radii and
 * caption offset from KnobGeometry, chosen once per strip from the frame height, and turn the
 * position into an angle between knobStartAngle and knobEndAngle. paintPanLetters instead draws
 * the fixed L and R marks into the caller's background graphics at the knob's place.
 */
#include "resources/generator/SkinArt.h"

namespace krevo::gen
{
namespace
{
// Frame k shows position k/64, so frame 32 is exactly mid-travel; a strip is frameHeight * 65
// pixels tall.
constexpr int framesPerStrip = 65;

void paintRoundKnob (juce::Graphics& g, float width, const KnobGeometry& geo, bool bipolar, float position)
{
    const auto cx = width * 0.5f;
    const auto cy = geo.centreY;
    const auto r = geo.bodyRadius;
    // Linear mapping: position 0 gives the start angle, 1 the end angle, and 0.5 gives angle 0,
    // which in JUCE's clockwise-from-twelve convention points straight up.
    const auto angle = knobStartAngle + (knobEndAngle - knobStartAngle) * position;
    // Only the largest geometry (arcRadius 33, frame height 100 or more) gets the 4 px track;
    // arcRadius 30 and 24.5 both get 3.4 px.
    const auto arcWidth = geo.arcRadius > 30.0f ? 4.0f : 3.4f;

    // Scale dots just outside the value track.
    for (int i = 0; i <= 10; ++i)
    {
        const auto a = knobStartAngle + (knobEndAngle - knobStartAngle) * static_cast<float> (i) / 10.0f;
        // Eleven dots at tenths of the travel; the two ends and the middle one are drawn larger.
        const auto dotRadius = (i == 0 || i == 5 || i == 10) ? 1.2f : 0.8f;
        // The dot ring sits 3.2 px beyond the outer edge of the track stroke, which is half the
        // arc width out from arcRadius.
        const auto p = juce::Point<float> (cx, cy).getPointOnCircumference (geo.arcRadius + arcWidth * 0.5f + 3.2f, a);
        g.setColour (juce::Colour (0xff62666c));
        g.fillEllipse (p.x - dotRadius, p.y - dotRadius, dotRadius * 2.0f, dotRadius * 2.0f);
    }

    juce::Path trackArc;
    trackArc.addCentredArc (cx, cy, geo.arcRadius, geo.arcRadius, 0.0f, knobStartAngle, knobEndAngle, true);
    g.setColour (skin::track);
    g.strokePath (trackArc, juce::PathStrokeType (arcWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Bipolar knobs fill from the top centre (angle 0) towards the pointer; unipolar ones fill
    // from the start of the travel. In both cases the position where the fill would be empty
    // (frame 0, or frame 32 for bipolar) skips the value arc entirely.
    const auto from = bipolar ? 0.0f : knobStartAngle;
    if (std::abs (angle - from) > 0.001f)
    {
        juce::Path valueArc;
        // min/max keep the arc's start before its end, so a bipolar value left of centre (negative
        // angle) still draws from the pointer up to the top.
        valueArc.addCentredArc (cx, cy, geo.arcRadius, geo.arcRadius, 0.0f, std::min (from, angle), std::max (from, angle), true);
        g.setColour (skin::accent.withAlpha (0.22f));
        // A wide translucent stroke under a thinner solid one gives the value arc a glow; butt
        // caps stop both strokes exactly at the pointer angle.
        g.strokePath (valueArc, juce::PathStrokeType (arcWidth + 3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
        g.setColour (skin::accent);
        g.strokePath (valueArc, juce::PathStrokeType (arcWidth - 0.6f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }

    // Soft drop shadow, then the body with light from above.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.6f), cx, cy + 3.0f,
                                             juce::Colours::transparentBlack, cx, cy + 3.0f + r + 4.0f, true));
    // A radial gradient centred 3 px below the knob fades from 60% black to clear at r + 4,
    // matching the ellipse it fills.
    g.fillEllipse (cx - r - 4.0f, cy + 3.0f - r - 4.0f, (r + 4.0f) * 2.0f, (r + 4.0f) * 2.0f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5b5f65), cx, cy - r, juce::Colour (0xff1f2124), cx, cy + r, false));
    g.fillEllipse (cx - r, cy - r, r * 2.0f, r * 2.0f);
    g.setColour (juce::Colour (0xff0c0d0e));
    g.drawEllipse (cx - r, cy - r, r * 2.0f, r * 2.0f, 1.0f);

    // The inner face is 80% of the body radius, leaving a ring of the lit body gradient around it.
    const auto face = r * 0.8f;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2c2f33), cx, cy - face, juce::Colour (0xff3d4146), cx, cy + face, false));
    g.fillEllipse (cx - face, cy - face, face * 2.0f, face * 2.0f);
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.drawEllipse (cx - face, cy - face, face * 2.0f, face * 2.0f, 0.8f);

    // The pointer runs from 30% to 90% of the body radius along the current angle.
    const auto inner = juce::Point<float> (cx, cy).getPointOnCircumference (r * 0.3f, angle);
    const auto outer = juce::Point<float> (cx, cy).getPointOnCircumference (r * 0.9f, angle);
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    // A darker line one pixel lower and slightly thicker sits under the pointer as its shadow.
    // Bodies wider than 20 px (master and reverb geometries) get heavier lines than the voice
    // knobs.
    g.drawLine ({ inner.translated (0.0f, 1.0f), outer.translated (0.0f, 1.0f) }, r > 20.0f ? 3.2f : 2.8f);
    g.setColour (skin::pointer);
    g.drawLine ({ inner, outer }, r > 20.0f ? 2.6f : 2.2f);
}

void paintPanBar (juce::Graphics& g, float width, float position)
{
    // The bar's usable travel is inset 17 px from each side of the frame, at a fixed 11 px from
    // the frame top.
    const auto left = 17.0f, right = width - 17.0f, y = 11.0f;
    const auto x = left + (right - left) * position;
    const auto mid = (left + right) * 0.5f;

    g.setColour (juce::Colour (0xff62666c));
    // A small tick above the bar marks the centre position.
    g.fillRect (mid - 0.5f, y - 7.0f, 1.0f, 3.0f);

    g.setColour (skin::track);
    g.fillRoundedRectangle (left - 2.0f, y - 2.5f, right - left + 4.0f, 5.0f, 2.5f);
    // The accent fill runs from the centre to the handle and is skipped when the handle is within
    // half a pixel of the centre, as at frame 32.
    if (std::abs (x - mid) > 0.5f)
    {
        g.setColour (skin::accent);
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (std::min (x, mid), y - 1.5f, std::max (x, mid), y + 1.5f));
    }

    g.setColour (juce::Colours::black.withAlpha (0.45f));
    // The handle's shadow is drawn half a pixel wider and one pixel lower than the handle itself.
    g.fillRoundedRectangle (x - 4.0f, y - 6.0f, 8.0f, 14.0f, 2.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe4e6e8), x, y - 7.0f, juce::Colour (0xff8e9399), x, y + 7.0f, false));
    g.fillRoundedRectangle (x - 3.5f, y - 7.0f, 7.0f, 14.0f, 2.0f);
    g.setColour (juce::Colour (0xff3a3d41));
    g.fillRect (x - 0.5f, y - 4.0f, 1.0f, 8.0f);
}
} // namespace

juce::Image paintKnobStrip (const KnobPlace& place)
{
    // Cleared to transparent, so everything outside the painted knob stays see-through over the
    // background.
    juce::Image strip (juce::Image::ARGB, place.width, place.frameHeight * framesPerStrip, true, juce::SoftwareImageType());
    juce::Graphics g (strip);
    const auto geo = KnobGeometry::forFrameHeight (place.frameHeight);

    for (int frame = 0; frame < framesPerStrip; ++frame)
    {
        // Graphics::setOrigin is relative to the current origin, so restoring state each frame
        // keeps offsets from adding up; it also lifts the previous frame's clip.
        const juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (0, frame * place.frameHeight);
        // Clipping to one frame keeps glows and shadows from spilling into the neighbouring
        // frames.
        g.reduceClipRegion (0, 0, place.width, place.frameHeight);
        // The divisor is 64, so the first frame is exactly 0 and the last exactly 1.
        const auto position = static_cast<float> (frame) / static_cast<float> (framesPerStrip - 1);

        if (place.kind == KnobPlace::Kind::pan)
            paintPanBar (g, static_cast<float> (place.width), position);
        else
            paintRoundKnob (g, static_cast<float> (place.width), geo, place.kind == KnobPlace::Kind::bipolar, position);
    }
    return strip;
}

void paintPanLetters (juce::Graphics& g, const KnobPlace& place, const SkinFonts& fonts)
{
    // The L and R marks stay still, so they live in the background rather than in every frame.
    const juce::Graphics::ScopedSaveState state (g);
    // Coordinates below are relative to the knob's place, matching the pan strip's own frame
    // layout.
    g.setOrigin (place.x, place.y);
    g.setColour (skin::captionDim);
    g.setFont (fonts.font (10.0f, true));
    g.drawText ("L", juce::Rectangle<float> (2.0f, 4.0f, 10.0f, 14.0f), juce::Justification::centred);
    g.drawText ("R", juce::Rectangle<float> (static_cast<float> (place.width) - 12.0f, 4.0f, 10.0f, 14.0f), juce::Justification::centred);
}
} // namespace krevo::gen
