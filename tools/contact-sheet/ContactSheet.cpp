// Renders every embedded picture and a look at every sample bank into one PNG, so the skin and the
// kit can be judged at a glance:  krevo-contact-sheet <output.png>
#include "resources/Resources.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <complex>
#include <iostream>

namespace
{
juce::Image skin (int number)
{
    const auto block = krevo::skinImage (number);
    return juce::ImageFileFormat::loadFrom (block.data, static_cast<size_t> (block.size));
}

juce::Image named (const char* data, int size)
{
    return juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size));
}

juce::Font font (bool bold, float height)
{
    static const auto regular = juce::Typeface::createSystemTypefaceFor (BinaryData::OpenSansRegular_ttf, static_cast<size_t> (BinaryData::OpenSansRegular_ttfSize));
    static const auto boldFace = juce::Typeface::createSystemTypefaceFor (BinaryData::OpenSansBold_ttf, static_cast<size_t> (BinaryData::OpenSansBold_ttfSize));
    juce::Font f (bold ? boldFace : regular);
    f.setHeight (height);
    return f;
}

void drawFrame (juce::Graphics& g, const juce::Image& strip, int frame, int x, int y)
{
    const auto frameHeight = strip.getHeight() / 65;
    g.drawImage (strip, x, y, strip.getWidth(), frameHeight, 0, frame * frameHeight, strip.getWidth(), frameHeight);
}

struct KnobSpot { int number, x, y; };
const KnobSpot knobSpots[] = {
    { 18, 44, 87 }, { 5, 49, 129 }, { 23, 48, 236 }, { 109, 43, 339 }, { 19, 164, 87 }, { 6, 173, 129 }, { 24, 166, 236 },
    { 110, 166, 339 }, { 20, 282, 87 }, { 7, 286, 129 }, { 25, 285, 236 }, { 111, 286, 339 }, { 21, 400, 87 }, { 8, 402, 129 },
    { 26, 401, 236 }, { 112, 404, 339 }, { 22, 526, 87 }, { 9, 527, 129 }, { 27, 525, 236 }, { 113, 525, 339 },
    { 4, 646, 86 }, { 35, 756, 86 }, { 3, 647, 326 }, { 10, 646, 226 }, { 36, 756, 224 }, { 14, 759, 326 } };

/** The main window as the editor assembles it, with the components' own drawing imitated. */
void drawWindow (juce::Graphics& g)
{
    g.drawImageAt (named (BinaryData::background_new_png, BinaryData::background_new_pngSize), 0, 0);

    const auto topBox = [&g] (juce::Rectangle<float> r)
    {
        g.setColour (juce::Colour (0xff232323));
        g.fillRoundedRectangle (r.getX() + 1, r.getY() + 1, r.getWidth() - 2, r.getHeight() - 3, 3.0f);
        g.setColour (juce::Colour (0xb2333535));
        g.drawRoundedRectangle (r.getX() + 1, r.getY() + 1, r.getWidth() - 2, r.getHeight() - 2, 3.0f, 1.0f);
        g.setColour (juce::Colour (0xff0a0a0b));
        g.drawRoundedRectangle (r.getX() + 1, r.getY() + 1, r.getWidth() - 2, r.getHeight() - 3, 3.0f, 1.0f);
    };
    topBox ({ 321, 21, 322, 29 });
    topBox ({ 804, 21, 92, 29 });
    const auto half = [&g] (const char* data, int size, int x, int y)
    {
        const auto image = named (data, size);
        g.drawImage (image, x, y, image.getWidth() / 2, image.getHeight() / 2, 0, 0, image.getWidth(), image.getHeight());
    };
    half (BinaryData::prev_off_2x_png, BinaryData::prev_off_2x_pngSize, 323, 22);
    half (BinaryData::next_on_2x_png, BinaryData::next_on_2x_pngSize, 323, 36);
    half (BinaryData::save_off_2x_png, BinaryData::save_off_2x_pngSize, 547, 22);
    half (BinaryData::delete_off_2x_png, BinaryData::delete_off_2x_pngSize, 579, 22);
    half (BinaryData::random_off_2x_png, BinaryData::random_off_2x_pngSize, 611, 22);
    half (BinaryData::bell_off_2x_png, BinaryData::bell_off_2x_pngSize, 809, 25);
    half (BinaryData::more_off_2x_png, BinaryData::more_off_2x_pngSize, 839, 25);
    half (BinaryData::bypass_on_2x_png, BinaryData::bypass_on_2x_pngSize, 869, 25);
    g.setColour (juce::Colour (0xffd2d2d2));
    g.setFont (font (false, 16.0f));
    g.drawText ("Init", juce::Rectangle<int> (350, 22, 190, 25), juce::Justification::centredLeft);

    for (size_t i = 0; i < std::size (knobSpots); ++i)
        drawFrame (g, skin (knobSpots[i].number), static_cast<int> ((i * 37 + 20) % 65), knobSpots[i].x, knobSpots[i].y);
    g.drawImageAt (named (BinaryData::lock_png, BinaryData::lock_pngSize).rescaled (13, 13), 43 + 2, 339 + 2);

    g.drawImageAt (skin (31), 15, 459);
    g.drawImageAt (skin (28), 91, 460);
    g.setColour (juce::Colour (0xffb5bac0));
    g.setFont (font (false, 14.0f));
    g.drawText ("Patterns", juce::Rectangle<int> (158, 477, 85, 14), juce::Justification::centred);
    g.drawText ("Tempo: 1/32", juce::Rectangle<int> (257, 477, 85, 14), juce::Justification::centred);

    for (int n = 1; n <= 32; ++n)
    {
        juce::StringArray texts;
        for (int i = 1; i <= 32; ++i)
            texts.add (juce::String (i));
        texts.sort (false);
        const auto k = texts.indexOf (juce::String (n));
        g.drawImageAt (skin (n <= 16 ? 46 + 2 * k : 45 + 2 * k), 144 + 4 + 20 * (n - 1), 519);
    }
    g.drawImageAt (skin (34), 144 + 20 * 5 + 3, 519);

    for (int t = 0; t < 5; ++t)
    {
        const auto y = 620 - 20 * t;
        for (int i = 0; i < 32; ++i)
        {
            const auto on = ((i * 7 + t * 3) % 5 == 0) || (t == 0 && i % 4 == 0);
            const auto groupA = i % 8 < 4;
            g.drawImageAt (skin (groupA ? (on ? 41 : 40) : (on ? 38 : 37)), 146 + 2 + 20 * i, 496 + 122 - 20 * t);
        }
        g.drawImageAt (skin (t == 2 ? 17 : 16), 99, y);
        g.drawImageAt (skin (t == 1 ? 44 : 43), 121, y);
        g.drawImageAt (skin (t == 3 ? 2 : 1), 799, y);
        g.drawImageAt (skin (32), 828, y);
        g.drawImageAt (skin (114), 859, y);
    }
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: krevo-contact-sheet <output.png>\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::Image sheet (juce::Image::RGB, 912, 672, true);
    juce::Graphics g (sheet);
    drawWindow (g);

    juce::FileOutputStream out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    if (! out.openedOk() || ! out.setPosition (0) || ! out.truncate().wasOk() || ! juce::PNGImageFormat().writeImageToStream (sheet, out))
    {
        std::cerr << "krevo-contact-sheet: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
