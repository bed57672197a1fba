/*
 * Checks the embedded pictures, vector icons and fonts through JUCE's decoders, and reads PNG
 * header bytes directly to get colour type and bit depth. Numbered skin images come from
 * krevo::skinImage and are checked against the table built by skinSizes, while named pictures come
 * straight from BinaryData. Film strips stack 65 frames vertically, so each frame's height follows
 * from the image height. valuePixels counts amber pixels per frame to check that frames follow the
 * value, and samePixels supports the checks that off/on pairs and neighbouring frames are never
 * identical.
 */
#include "resources/Resources.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
// The image format is detected from the bytes themselves. An unreadable block gives an invalid
// image, which callers test with isValid.
juce::Image decode (const char* data, int size)
{
    return juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size));
}

/** Colour type and bit depth from a PNG's header: 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA. */
std::pair<int, int> pngLayout (const char* data, int size)
{
    // After the 8-byte PNG signature come the IHDR length, type, width and height, which puts bit
    // depth at byte 24 and colour type at byte 25. A shorter block returns -1 for both values.
    if (size < 26)
        return { -1, -1 };
    return { static_cast<unsigned char> (data[25]), static_cast<unsigned char> (data[24]) };
}

juce::Image decodeSkin (int number)
{
    // Numbers outside 1 to 115 give a null block of size 0, as the test below checks.
    const auto block = krevo::skinImage (number);
    return decode (block.data, block.size);
}

/** Pixel size of every skin image, with the film strips' 65 frames stacked. */
std::map<int, std::pair<int, int>> skinSizes()
{
    std::map<int, std::pair<int, int>> sizes;
    // These knob strips are 65 frames of 93 rows each: 6045 / 65 = 93.
    const std::pair<int, int> strips[] = { { 3, 99 }, { 4, 103 }, { 10, 105 }, { 14, 100 }, { 35, 104 } };
    for (const auto& [n, w] : strips)
        sizes[n] = { w, 6045 };
    // 6695 / 65 = 103 rows per frame.
    sizes[36] = { 113, 6695 };
    // 5070 / 65 = 78 rows per frame.
    const std::pair<int, int> drumStrips[] = { { 5, 96 }, { 6, 93 }, { 7, 101 }, { 8, 110 }, { 9, 102 }, { 23, 101 }, { 24, 104 },
        { 25, 103 }, { 26, 111 }, { 27, 102 }, { 109, 102 }, { 110, 101 }, { 111, 103 }, { 112, 104 }, { 113, 101 } };
    for (const auto& [n, w] : drumStrips)
        sizes[n] = { w, 5070 };
    // 2210 / 65 = 34 rows per frame, and for number 22, 2145 / 65 = 33.
    const std::pair<int, int> panStrips[] = { { 18, 107 }, { 19, 109 }, { 20, 109 }, { 21, 109 } };
    for (const auto& [n, w] : panStrips)
        sizes[n] = { w, 2210 };
    sizes[22] = { 107, 2145 };
    for (const auto n : { 1, 2, 114, 115 }) sizes[n] = { 21, 15 };
    for (const auto n : { 16, 17, 43, 44 }) sizes[n] = { 16, 15 };
    for (const auto n : { 28, 29 }) sizes[n] = { 50, 50 };
    for (const auto n : { 30, 31 }) sizes[n] = { 75, 52 };
    for (const auto n : { 32, 33 }) sizes[n] = { 24, 15 };
    for (const auto n : { 37, 38, 40, 41 }) sizes[n] = { 19, 19 };
    // Numbers 45 to 108 are the 64 step-number pictures, tested in off/on pairs further down.
    for (int n = 45; n <= 108; ++n) sizes[n] = { 19, 16 };
    sizes[15] = { 2, 1 };
    sizes[34] = { 21, 16 };
    // Numbers 11, 12, 13, 39 and 42 get no entry. The decoding test treats them as placeholders
    // and only limits their area.
    return sizes;
}

TEST (SkinImages, EveryNumberDecodesAtItsSizeAndLayout)
{
    const auto sizes = skinSizes();
    for (int number = 1; number <= 115; ++number)
    {
        SCOPED_TRACE (number);
        const auto image = decodeSkin (number);
        ASSERT_TRUE (image.isValid());

        const auto block = krevo::skinImage (number);
        const auto [colourType, bitDepth] = pngLayout (block.data, block.size);
        const auto layout = std::make_pair (colourType, bitDepth);
        // These numbers are expected to be plain RGB PNGs (colour type 2) at 8 bits.
        const auto rgb = std::set<int> { 1, 2, 114, 115, 16, 17, 43, 44, 28, 29, 32, 33, 34, 37, 40 }.count (number) > 0;
        if (number >= 45 && number <= 108)
        {
            // The step-number pictures may be stored either as RGB or as a 4- or 8-bit palette.
            EXPECT_TRUE (colourType == 2 || (colourType == 3 && (bitDepth == 4 || bitDepth == 8))) << colourType << "/" << bitDepth;
        }
        else if (rgb || number == 38 || number == 41 || number == 15 || sizes.count (number) > 0)
        {
            // Apart from the RGB set, 38 and 41 must be RGBA, 15 must be a 1-bit palette, and any
            // other number with a size entry must be an 8-bit palette. Numbers with neither, such
            // as 11, get no layout check.
            const auto expected = rgb ? std::make_pair (2, 8) : number == 15 ? std::make_pair (3, 1)
                                : (number == 38 || number == 41) ? std::make_pair (6, 8) : std::make_pair (3, 8);
            EXPECT_EQ (layout, expected);
        }

        if (const auto it = sizes.find (number); it != sizes.end())
        {
            EXPECT_EQ (image.getWidth(), it->second.first);
            EXPECT_EQ (image.getHeight(), it->second.second);
        }
        else
        {
            // The unused numbers hold small placeholders.
            EXPECT_LE (image.getWidth() * image.getHeight(), 64);
        }
    }
}

TEST (SkinImages, NumbersOutsideTheSetGiveAnEmptyBlock)
{
    // Negative numbers, zero and numbers past the end all return a null block of size 0.
    for (const auto number : { -1, 0, 116, 1000 })
    {
        const auto block = krevo::skinImage (number);
        EXPECT_EQ (block.data, nullptr) << number;
        EXPECT_EQ (block.size, 0) << number;
    }
}

struct NamedImage { const char* name; const char* data; int size; int width, height, colourType, bitDepth; };

// Works like the sample macro: the identifier's text, bytes and size come from one name, followed
// by the expected width, height, colour type and bit depth.
#define KREVO_IMAGE(id, w, h, type, depth) NamedImage { #id, BinaryData::id, BinaryData::id##Size, w, h, type, depth }

TEST (NamedImages, EveryPictureDecodesAtItsSizeAndLayout)
{
    const NamedImage images[] = {
        KREVO_IMAGE (lock_png, 64, 64, 6, 8), KREVO_IMAGE (unlock_png, 64, 64, 6, 8),
        KREVO_IMAGE (bell_off_2x_png, 40, 40, 4, 8), KREVO_IMAGE (bell_on_2x_png, 40, 40, 4, 8),
        KREVO_IMAGE (bypass_off_2x_png, 40, 40, 4, 8), KREVO_IMAGE (bypass_on_2x_png, 40, 40, 4, 8),
        KREVO_IMAGE (delete_off_2x_png, 62, 50, 6, 8), KREVO_IMAGE (delete_on_2x_png, 62, 50, 6, 8),
        KREVO_IMAGE (more_off_2x_png, 40, 40, 3, 4), KREVO_IMAGE (more_on_2x_png, 40, 40, 3, 4),
        KREVO_IMAGE (next_off_2x_png, 42, 24, 4, 8), KREVO_IMAGE (next_on_2x_png, 42, 24, 4, 8),
        KREVO_IMAGE (prev_off_2x_png, 42, 24, 4, 8), KREVO_IMAGE (prev_on_2x_png, 42, 24, 4, 8),
        KREVO_IMAGE (random_off_2x_png, 62, 50, 3, 8), KREVO_IMAGE (random_on_2x_png, 62, 50, 3, 8),
        KREVO_IMAGE (save_off_2x_png, 62, 50, 3, 8), KREVO_IMAGE (save_on_2x_png, 62, 50, 3, 8),
        KREVO_IMAGE (background_new_png, 912, 672, 3, 8), KREVO_IMAGE (two_png, 8, 10, 6, 8),
    };

    for (const auto& entry : images)
    {
        SCOPED_TRACE (entry.name);
        const auto image = decode (entry.data, entry.size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), entry.width);
        EXPECT_EQ (image.getHeight(), entry.height);
        // The stored layouts here include grey with alpha (4) and a 4-bit palette, so the header
        // is checked and not just the decoded pixels.
        EXPECT_EQ (pngLayout (entry.data, entry.size), std::make_pair (entry.colourType, entry.bitDepth));
    }
}

#undef KREVO_IMAGE

TEST (SkinImages, ThePanelDotIsClear)
{
    // The window lays it over plain panel left of the Master Gain caption, where any colour is a stray mark.
    const auto dot = decodeSkin (15);
    // Image 15 is 2 × 1, so row 0 holds every pixel, and each one must be fully transparent.
    for (int x = 0; x < dot.getWidth(); ++x)
        EXPECT_EQ (static_cast<int> (dot.getPixelAt (x, 0).getAlpha()), 0) << x;
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    // Images of different sizes differ without any pixel being read. Otherwise the comparison
    // stops at the first differing pixel.
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

TEST (SkinImages, OffAndOnPicturesOfAPairDiffer)
{
    std::vector<std::pair<int, int>> pairs { { 1, 2 }, { 114, 115 }, { 16, 17 }, { 43, 44 }, { 28, 29 }, { 30, 31 },
                                             { 32, 33 }, { 37, 38 }, { 40, 41 } };
    // k from 0 to 31 pairs 45/46 through 107/108, covering all 64 step-number pictures.
    for (int k = 0; k < 32; ++k)
        pairs.emplace_back (45 + 2 * k, 46 + 2 * k);

    for (const auto& [off, on] : pairs)
        EXPECT_FALSE (samePixels (decodeSkin (off), decodeSkin (on))) << off << " and " << on;

    // The step-number pictures show 32 different numbers.
    for (int k = 1; k < 32; ++k)
        EXPECT_FALSE (samePixels (decodeSkin (45), decodeSkin (45 + 2 * k))) << "number picture " << 45 + 2 * k;

    // The named top-bar pictures in off/on pairs, with lock and unlock treated as one pair; a
    // failure reports the pair's index.
    const std::pair<const char*, int> topBar[][2] = {
        { { BinaryData::bell_off_2x_png, BinaryData::bell_off_2x_pngSize }, { BinaryData::bell_on_2x_png, BinaryData::bell_on_2x_pngSize } },
        { { BinaryData::bypass_off_2x_png, BinaryData::bypass_off_2x_pngSize }, { BinaryData::bypass_on_2x_png, BinaryData::bypass_on_2x_pngSize } },
        { { BinaryData::delete_off_2x_png, BinaryData::delete_off_2x_pngSize }, { BinaryData::delete_on_2x_png, BinaryData::delete_on_2x_pngSize } },
        { { BinaryData::more_off_2x_png, BinaryData::more_off_2x_pngSize }, { BinaryData::more_on_2x_png, BinaryData::more_on_2x_pngSize } },
        { { BinaryData::next_off_2x_png, BinaryData::next_off_2x_pngSize }, { BinaryData::next_on_2x_png, BinaryData::next_on_2x_pngSize } },
        { { BinaryData::prev_off_2x_png, BinaryData::prev_off_2x_pngSize }, { BinaryData::prev_on_2x_png, BinaryData::prev_on_2x_pngSize } },
        { { BinaryData::random_off_2x_png, BinaryData::random_off_2x_pngSize }, { BinaryData::random_on_2x_png, BinaryData::random_on_2x_pngSize } },
        { { BinaryData::save_off_2x_png, BinaryData::save_off_2x_pngSize }, { BinaryData::save_on_2x_png, BinaryData::save_on_2x_pngSize } },
        { { BinaryData::lock_png, BinaryData::lock_pngSize }, { BinaryData::unlock_png, BinaryData::unlock_pngSize } } };
    for (size_t i = 0; i < std::size (topBar); ++i)
        EXPECT_FALSE (samePixels (decode (topBar[i][0].first, topBar[i][0].second), decode (topBar[i][1].first, topBar[i][1].second)))
            << "top-bar pair " << i;
}

/** Pixels of one frame that carry the value colour (the amber of the value arc or bar). */
int valuePixels (const juce::Image& strip, int frame)
{
    // Frames are stacked top to bottom at equal height. For a 6045-row strip, frame 8 spans rows
    // 744 to 836.
    const auto frameHeight = strip.getHeight() / 65;
    int count = 0;
    for (int y = frame * frameHeight; y < (frame + 1) * frameHeight; ++y)
        for (int x = 0; x < strip.getWidth(); ++x)
        {
            const auto c = strip.getPixelAt (x, y);
            // A pixel counts when it is nearly opaque, with red above 200, green from 121 to 189
            // and blue below 100.
            count += (c.getAlpha() > 200 && c.getRed() > 200 && c.getGreen() > 120 && c.getGreen() < 190 && c.getBlue() < 100) ? 1 : 0;
        }
    return count;
}

TEST (SkinImages, FilmStripFramesFollowTheKnobsTravel)
{
    // Unipolar knobs fill from the left end, pitch knobs and pan bars from the centre.
    const int fromStart[] = { 3, 4, 5, 6, 7, 8, 9, 10, 14, 35, 36, 109, 110, 111, 112, 113 };
    // For these strips frame 32 is the empty centre, and each step of 8 frames outward on either
    // side must add value colour.
    const int fromCentre[] = { 18, 19, 20, 21, 22, 23, 24, 25, 26, 27 };

    for (const auto number : fromStart)
    {
        SCOPED_TRACE (number);
        const auto strip = decodeSkin (number);
        EXPECT_EQ (valuePixels (strip, 0), 0);
        for (int frame = 8; frame <= 64; frame += 8)
            EXPECT_GT (valuePixels (strip, frame), valuePixels (strip, frame - 8)) << "frame " << frame;
    }

    for (const auto number : fromCentre)
    {
        SCOPED_TRACE (number);
        const auto strip = decodeSkin (number);
        EXPECT_EQ (valuePixels (strip, 32), 0);
        for (int step = 8; step <= 32; step += 8)
        {
            EXPECT_GT (valuePixels (strip, 32 + step), valuePixels (strip, 32 + step - 8)) << "right " << step;
            EXPECT_GT (valuePixels (strip, 32 - step), valuePixels (strip, 32 - step + 8)) << "left " << step;
        }
    }

    // A knob, a pan bar and a pitch strip are checked frame by frame: no frame may equal the one
    // above it.
    for (const auto number : { 3, 18, 23 })
    {
        const auto strip = decodeSkin (number);
        const auto frameHeight = strip.getHeight() / 65;
        for (int frame = 1; frame < 65; ++frame)
            EXPECT_FALSE (samePixels (strip.getClippedImage ({ 0, (frame - 1) * frameHeight, strip.getWidth(), frameHeight }),
                                      strip.getClippedImage ({ 0, frame * frameHeight, strip.getWidth(), frameHeight })))
                << "strip " << number << " repeats frame " << frame;
    }
}

struct Icon { const char* name; const char* data; int size; const char* viewBox; };

// Takes the identifier's text, bytes and size from one name, together with the viewBox the file
// must declare.
#define KREVO_ICON(id, box) Icon { #id, BinaryData::id, BinaryData::id##Size, box }

TEST (VectorIcons, ParseWithTheirViewBoxAndDrawInPureBlack)
{
    const Icon icons[] = {
        KREVO_ICON (quintellelogo_svg, "0 0 1500 1500"), KREVO_ICON (corner_svg, "0 0 512 512"),
        KREVO_ICON (discord_svg, "0 0 640 512"), KREVO_ICON (facebook_svg, "0 0 512 512"),
        KREVO_ICON (instagram_svg, "0 0 448 512"), KREVO_ICON (twitter_svg, "0 0 512 512"),
        KREVO_ICON (youtube_svg, "0 0 576 512"), KREVO_ICON (download_svg, "0 0 512 512"),
        KREVO_ICON (mehblank_svg, "0 0 496 512"), KREVO_ICON (newspaper_svg, "0 0 576 512"),
        KREVO_ICON (locksolid_svg, "0 0 448 512"), KREVO_ICON (unlocksolid_svg, "0 0 448 512"),
        KREVO_ICON (settings_svg, "0 0 640 512"),
    };

    for (const auto& icon : icons)
    {
        SCOPED_TRACE (icon.name);
        // The root element's viewBox is compared as text, so spacing and number format must match
        // exactly.
        const auto xml = juce::parseXML (juce::String::fromUTF8 (icon.data, icon.size));
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("viewBox"), icon.viewBox);

        auto drawable = juce::Drawable::createFromImageData (icon.data, static_cast<size_t> (icon.size));
        ASSERT_NE (drawable, nullptr);

        // The code recolours pure black; any other colour would survive the recolouring.
        EXPECT_TRUE (drawable->replaceColour (juce::Colours::black, juce::Colours::red));
        // The first call turned all the black into red and reported the change. This second call
        // finding no black proves the first missed none.
        EXPECT_FALSE (drawable->replaceColour (juce::Colours::black, juce::Colours::red));

        juce::Image image (juce::Image::ARGB, 64, 64, true);
        {
            // The Graphics context lives only in this block, so drawing has finished before the
            // pixels are read.
            juce::Graphics g (image);
            // Turns the red back to black so the pixel count below is made against pure black.
            drawable->replaceColour (juce::Colours::red, juce::Colours::black);
            drawable->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
        }
        int opaqueBlack = 0, otherColours = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                opaqueBlack += c == juce::Colours::black ? 1 : 0;
                // Any visible pixel with a nonzero colour channel counts here; anti-aliased edges
                // pass only as black with partial alpha.
                otherColours += (c.getAlpha() > 0 && (c.getRed() | c.getGreen() | c.getBlue()) != 0) ? 1 : 0;
            }
        // More than 100 of the 4096 pixels must be fully opaque black, which shows the icon
        // actually draws something.
        EXPECT_GT (opaqueBlack, 100);
        EXPECT_EQ (otherColours, 0);
    }
}

#undef KREVO_ICON

TEST (Typefaces, BothOpenSansFacesLoadFromMemory)
{
    const std::tuple<const char*, int, const char*> faces[] = {
        { BinaryData::OpenSansRegular_ttf, BinaryData::OpenSansRegular_ttfSize, "Regular" },
        { BinaryData::OpenSansBold_ttf, BinaryData::OpenSansBold_ttfSize, "Bold" } };

    for (const auto& [data, size, style] : faces)
    {
        SCOPED_TRACE (style);
        // The typeface is built from the embedded bytes, and the name and style checked below come
        // from the font data itself.
        const auto typeface = juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), "Open Sans");
        EXPECT_EQ (typeface->getStyle(), style);
        // At a height of 16 the text must be wider than 40, which shows the face supplies real
        // glyph advances.
        EXPECT_GT (juce::Font (typeface).withHeight (16.0f).getStringWidthFloat ("Kick Volume"), 40.0f);
    }
}
} // namespace
