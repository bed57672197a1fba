/*
 * Shared style data for the skin painters: the fonts, the named colours, where each knob strip
 * sits and how a round knob is laid out inside its frame. knobPlaces is the single table behind
 * both the per-knob film strips and the captions painted into the background, and KnobGeometry
 * turns a place's frame height into the measurements both painters use.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace krevo::gen
{
/** The two Open Sans faces the skin's captions are set in. */
struct SkinFonts
{
    juce::Typeface::Ptr regular, bold;

    // kerning is JUCE's extra kerning factor, a fraction of the font height added between letters;
    // the default 0 leaves normal spacing.
    [[nodiscard]] juce::Font font (float height, bool isBold, float kerning = 0.0f) const
    {
        juce::Font f (isBold ? bold : regular);
        f.setHeight (height);
        f.setExtraKerningFactor (kerning);
        return f;
    }
};

/** The skin's colours: charcoal panels, light-grey captions, one amber accent for values and lit steps. */
namespace skin
{
inline const juce::Colour window { 0xff2c2c2d };
inline const juce::Colour topBar { 0xff1d1e20 };
inline const juce::Colour panelTop { 0xff323437 };
inline const juce::Colour panelBottom { 0xff2a2c2f };
inline const juce::Colour panelEdge { 0xff141517 };
inline const juce::Colour panelHighlight { 0xff3f4246 };
inline const juce::Colour well { 0xff1b1c1e };           // recessed areas: step grid, step bar, menus
inline const juce::Colour caption { 0xffb5bac0 };
inline const juce::Colour captionDim { 0xff7d838a };
inline const juce::Colour accent { 0xfff29b38 };
inline const juce::Colour accentLight { 0xfff7c873 };
inline const juce::Colour red { 0xffe74f47 };
inline const juce::Colour track { 0xff131416 };         // knob value tracks
inline const juce::Colour pointer { 0xfff0f0f0 };
} // namespace skin

/** Where the editor puts each knob; the background draws its caption under it. */
struct KnobPlace
{
    // skinNumber is the skin image this strip becomes; x and y are the strip's top-left in the 912
    // x 672 background, and frameHeight is the height of one frame.
    int skinNumber;
    int x, y, width, frameHeight;
    const char* caption;
    enum class Kind { unipolar, bipolar, pan } kind;
};

// Twenty voice knobs (pan, decay, pitch and volume for each of five columns, at y 87, 129, 236 and
// 339) then six master knobs. Pan frames are 33 or 34 px tall, other voice knobs 78, master knobs
// 93 and reverb 103.
inline constexpr std::array<KnobPlace, 26> knobPlaces { {
    { 18, 44, 87, 107, 34, "PAN", KnobPlace::Kind::pan },      { 5, 49, 129, 96, 78, "DECAY", KnobPlace::Kind::unipolar },
    { 23, 48, 236, 101, 78, "PITCH", KnobPlace::Kind::bipolar }, { 109, 43, 339, 102, 78, "VOLUME", KnobPlace::Kind::unipolar },
    { 19, 164, 87, 109, 34, "PAN", KnobPlace::Kind::pan },     { 6, 173, 129, 93, 78, "DECAY", KnobPlace::Kind::unipolar },
    { 24, 166, 236, 104, 78, "PITCH", KnobPlace::Kind::bipolar }, { 110, 166, 339, 101, 78, "VOLUME", KnobPlace::Kind::unipolar },
    { 20, 282, 87, 109, 34, "PAN", KnobPlace::Kind::pan },     { 7, 286, 129, 101, 78, "DECAY", KnobPlace::Kind::unipolar },
    { 25, 285, 236, 103, 78, "PITCH", KnobPlace::Kind::bipolar }, { 111, 286, 339, 103, 78, "VOLUME", KnobPlace::Kind::unipolar },
    { 21, 400, 87, 109, 34, "PAN", KnobPlace::Kind::pan },     { 8, 402, 129, 110, 78, "DECAY", KnobPlace::Kind::unipolar },
    { 26, 401, 236, 111, 78, "PITCH", KnobPlace::Kind::bipolar }, { 112, 404, 339, 104, 78, "VOLUME", KnobPlace::Kind::unipolar },
    { 22, 526, 87, 107, 33, "PAN", KnobPlace::Kind::pan },     { 9, 527, 129, 102, 78, "DECAY", KnobPlace::Kind::unipolar },
    { 27, 525, 236, 102, 78, "PITCH", KnobPlace::Kind::bipolar }, { 113, 525, 339, 101, 78, "VOLUME", KnobPlace::Kind::unipolar },
    { 4, 646, 86, 103, 93, "CUTOFF", KnobPlace::Kind::unipolar }, { 35, 756, 86, 104, 93, "RESONANCE", KnobPlace::Kind::unipolar },
    { 3, 647, 326, 99, 93, "COMPRESSOR", KnobPlace::Kind::unipolar }, { 10, 646, 226, 105, 93, "DRIVE", KnobPlace::Kind::unipolar },
    { 36, 756, 224, 113, 103, "REVERB", KnobPlace::Kind::unipolar }, { 14, 759, 326, 100, 93, "GAIN", KnobPlace::Kind::unipolar },
} };

/** Geometry of a round knob inside its frame, by frame height (78 voice, 93 master, 103 reverb). */
struct KnobGeometry
{
    float centreY, arcRadius, bodyRadius, captionTop;

    // Thresholds pick by size: 100 and above gets the reverb layout, 90 to 99 the master layout,
    // and anything smaller the voice layout. Pan heights also land in the last branch, but pan
    // strips never use these values.
    static KnobGeometry forFrameHeight (int frameHeight) noexcept
    {
        // Each tuple is centreY, arcRadius, bodyRadius and captionTop, all in pixels from the
        // frame's top; captionTop is where the background places the caption below the knob.
        if (frameHeight >= 100)
            return { 41.0f, 33.0f, 25.0f, 79.0f };
        if (frameHeight >= 90)
            return { 37.0f, 30.0f, 22.5f, 72.0f };
        return { 30.0f, 24.5f, 18.0f, 60.0f };
    }
};

constexpr float knobStartAngle = -2.35619449f;   // 7:30 o'clock
constexpr float knobEndAngle = 2.35619449f;      // 4:30 o'clock
} // namespace krevo::gen
