// Makes every embedded resource of Krevo: the sample banks, the skin, the icons, and the catalogue
// source that compiles them in. Deterministic: the same bytes on every run.
#include "resources/generator/DrumSamples.h"
#include "resources/generator/ResourceSet.h"

#include <juce_graphics/juce_graphics.h>

#include <iostream>

namespace
{
using namespace krevo::gen;

juce::MemoryBlock toPng (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::MemoryBlock placeholderPng (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff202428));
    return toPng (image);
}

juce::MemoryBlock placeholderSvg (int width, int height)
{
    const auto w = juce::String (width), h = juce::String (height);
    const juce::String text = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + w + " " + h + "\">"
                              "<rect x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + h + "\" fill=\"#000000\"/></svg>\n";
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

void addSamples (ResourceSet& set)
{
    for (const auto bank : { DrumBank::kick, DrumBank::snare, DrumBank::noise1, DrumBank::noise2 })
        for (int i = 0; i < variantsPerBank; ++i)
            set.addNamed (sampleFileName (bank, i), writeWav24 (renderSample (bank, i), sampleLayout (bank, i)));
}

bool addFonts (ResourceSet& set, const juce::File& fontFolder)
{
    for (const auto* name : { "OpenSans-Bold.ttf", "OpenSans-Regular.ttf" })
    {
        juce::MemoryBlock data;
        if (! fontFolder.getChildFile (name).loadFileAsData (data) || data.isEmpty())
        {
            std::cerr << "krevo-resource-generator: cannot read " << fontFolder.getChildFile (name).getFullPathName() << "\n";
            return false;
        }
        set.addNamed (name, std::move (data));
    }
    return true;
}

void addPlaceholderArt (ResourceSet& set)
{
    set.addNamed ("lock.png", placeholderPng (64, 64));
    set.addNamed ("unlock.png", placeholderPng (64, 64));
    const std::pair<const char*, std::pair<int, int>> svgs[] = {
        { "quintelle-logo.svg", { 1500, 1500 } }, { "corner.svg", { 512, 512 } }, { "discord.svg", { 640, 512 } },
        { "facebook.svg", { 512, 512 } }, { "instagram.svg", { 448, 512 } }, { "twitter.svg", { 512, 512 } },
        { "youtube.svg", { 576, 512 } }, { "download.svg", { 512, 512 } }, { "meh-blank.svg", { 496, 512 } },
        { "newspaper.svg", { 576, 512 } }, { "lock-solid.svg", { 448, 512 } }, { "unlock-solid.svg", { 448, 512 } },
        { "settings.svg", { 640, 512 } } };
    for (const auto& [name, size] : svgs)
        set.addNamed (name, placeholderSvg (size.first, size.second));

    const std::pair<const char*, std::pair<int, int>> buttons[] = {
        { "bell", { 40, 40 } }, { "bypass", { 40, 40 } }, { "delete", { 62, 50 } }, { "more", { 40, 40 } },
        { "next", { 42, 24 } }, { "prev", { 42, 24 } }, { "random", { 62, 50 } }, { "save", { 62, 50 } } };
    for (const auto& [name, size] : buttons)
    {
        set.addNamed (juce::String (name) + "_off_2x.png", placeholderPng (size.first, size.second));
        set.addNamed (juce::String (name) + "_on_2x.png", placeholderPng (size.first, size.second));
    }
    set.addNamed ("background_new.png", placeholderPng (912, 672));
    set.addNamed ("two.png", placeholderPng (8, 10));

    const auto skinSize = [] (int n) -> std::pair<int, int>
    {
        static const std::map<int, int> stripWidths { { 3, 99 }, { 4, 103 }, { 5, 96 }, { 6, 93 }, { 7, 101 }, { 8, 110 },
            { 9, 102 }, { 10, 105 }, { 14, 100 }, { 18, 107 }, { 19, 109 }, { 20, 109 }, { 21, 109 }, { 22, 107 },
            { 23, 101 }, { 24, 104 }, { 25, 103 }, { 26, 111 }, { 27, 102 }, { 35, 104 }, { 36, 113 }, { 109, 102 },
            { 110, 101 }, { 111, 103 }, { 112, 104 }, { 113, 101 } };
        if (const auto it = stripWidths.find (n); it != stripWidths.end())
        {
            const auto frameHeight = n == 36 ? 103 : (n == 22 ? 33 : (n >= 18 && n <= 21 ? 34 : ((n == 3 || n == 4 || n == 10 || n == 14 || n == 35) ? 93 : 78)));
            return { it->second, frameHeight * 65 };
        }
        if (n == 1 || n == 2 || n == 114 || n == 115) return { 21, 15 };
        if (n == 15) return { 2, 1 };
        if (n == 16 || n == 17 || n == 43 || n == 44) return { 16, 15 };
        if (n == 28 || n == 29) return { 50, 50 };
        if (n == 30 || n == 31) return { 75, 52 };
        if (n == 32 || n == 33) return { 24, 15 };
        if (n == 34) return { 21, 16 };
        if (n == 37 || n == 38 || n == 40 || n == 41) return { 19, 19 };
        if (n >= 45 && n <= 108) return { 19, 16 };
        return { 8, 8 };
    };
    for (int n = 1; n <= ResourceSet::numSkinImages; ++n)
        set.addSkin (n, placeholderPng (skinSize (n).first, skinSize (n).second));
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "usage: krevo-resource-generator <output folder> <Open Sans folder>\n";
        return 2;
    }

    const juce::File outputFolder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File fontFolder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    ResourceSet set (outputFolder);
    if (! addFonts (set, fontFolder))
        return 1;

    addPlaceholderArt (set);
    addSamples (set);

    if (const auto result = set.writeAll(); result.failed())
    {
        std::cerr << "krevo-resource-generator: " << result.getErrorMessage() << "\n";
        return 1;
    }
    return 0;
}
