// Makes every embedded resource of Krevo: the sample banks, the skin, the icons, and the catalogue
// source that compiles them in. Deterministic: the same bytes on every run.
#include "resources/generator/DrumSamples.h"
#include "resources/generator/PngWriter.h"
#include "resources/generator/ResourceSet.h"
#include "resources/generator/SkinArt.h"
#include "resources/generator/VectorIcons.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <iostream>
#include <iterator>

namespace
{
using namespace krevo::gen;

void addSamples (ResourceSet& set)
{
    // The array order is the order in which banks are added, and the static_assert stops it from
    // drifting out of step with the number of sample banks.
    constexpr DrumBank banksInSlotOrder[] = { DrumBank::kick, DrumBank::snare, DrumBank::noise1, DrumBank::noise2 };
    static_assert (std::size (banksInSlotOrder) == krevo::numSampleBanks);

    // Each variant is rendered, written as a 24-bit WAV with its bank's chunk layout, and stored
    // under its file name.
    for (const auto bank : banksInSlotOrder)
        for (int i = 0; i < krevo::numVariants; ++i)
            set.addNamed (sampleFileName (bank, i), writeWav24 (renderSample (bank, i), sampleLayout (bank, i)));
}

bool addFonts (ResourceSet& set, const juce::File& fontFolder, SkinFonts& fonts)
{
    // Stops at the first font file that cannot be read or is empty, printing its path and
    // returning false, so main exits with 1.
    for (const auto* name : { "OpenSans-Bold.ttf", "OpenSans-Regular.ttf" })
    {
        juce::MemoryBlock data;
        if (! fontFolder.getChildFile (name).loadFileAsData (data) || data.isEmpty())
        {
            std::cerr << "krevo-resource-generator: cannot read " << fontFolder.getChildFile (name).getFullPathName() << "\n";
            return false;
        }
        // The typeface is built from the bytes before they are moved into the set. It goes to bold
        // or regular depending on whether the name contains "Bold".
        auto typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
        (juce::String (name).contains ("Bold") ? fonts.bold : fonts.regular) = typeface;
        set.addNamed (name, std::move (data));
    }
    return fonts.regular != nullptr && fonts.bold != nullptr;
}

// PNG layouts as the editor's artwork has always been stored: palettes for the strips and the
// background, grey + alpha for the plain top-bar glyphs, true colour for the small opaque buttons.
PngKind skinKind (int number)
{
    // Number 15 gets a 1-bit palette and 38 and 41 keep RGBA. The listed numbers become RGB, and
    // every other number gets an 8-bit palette.
    if (number == 15)
        return PngKind::palette1;
    if (number == 38 || number == 41)
        return PngKind::rgba;
    const int trueColour[] = { 1, 2, 114, 115, 16, 17, 43, 44, 28, 29, 32, 33, 34, 37, 40, 11, 12, 13, 39, 42 };
    return std::find (std::begin (trueColour), std::end (trueColour), number) != std::end (trueColour) ? PngKind::rgb : PngKind::palette8;
}

PngKind topBarKind (const juce::String& fileName)
{
    // Prefixes are tested in this order, and any other top-bar file is stored as grey plus alpha
    // unless its name starts with one of them.
    if (fileName.startsWith ("delete"))
        return PngKind::rgba;
    if (fileName.startsWith ("more"))
        return PngKind::palette4;
    if (fileName.startsWith ("random") || fileName.startsWith ("save"))
        return PngKind::palette8;
    return PngKind::greyAlpha;
}

void addArt (ResourceSet& set, const SkinFonts& fonts)
{
    for (const auto& [fileName, image] : paintTopBarButtons())
        set.addNamed (fileName, encodePng (image, topBarKind (fileName)));

    set.addNamed ("lock.png", encodePng (paintLockBadge (true), PngKind::rgba));
    set.addNamed ("unlock.png", encodePng (paintLockBadge (false), PngKind::rgba));
    set.addNamed ("background_new.png", encodePng (paintBackground (fonts), PngKind::palette8));
    set.addNamed ("two.png", encodePng (paintTwo (fonts), PngKind::rgba));

    for (const auto& icon : makeVectorIcons())
        set.addNamed (icon.fileName, juce::MemoryBlock (icon.svg.toRawUTF8(), icon.svg.getNumBytesAsUTF8()));

    for (const auto& place : knobPlaces)
        set.addSkin (place.skinNumber, encodePng (paintKnobStrip (place), PngKind::palette8));

    // Fills every remaining number from 1 to numSkinImages, skipping those the knob strips already
    // added, so each skin number is added once.
    for (int number = 1; number <= ResourceSet::numSkinImages; ++number)
        if (std::none_of (knobPlaces.begin(), knobPlaces.end(), [number] (const auto& p) { return p.skinNumber == number; }))
            set.addSkin (number, encodePng (paintSkinImage (number, fonts), skinKind (number)));
}
} // namespace

int main (int argc, char* argv[])
{
    // Exit code 2 means wrong usage, 1 means unreadable fonts or a failed write, and 0 means
    // success.
    if (argc != 3)
    {
        std::cerr << "usage: krevo-resource-generator <output folder> <Open Sans folder>\n";
        return 2;
    }

    // Brings JUCE's font and image singletons up and down cleanly; no display is needed.
    const juce::ScopedJuceInitialiser_GUI juceLifetime;
    // Both arguments are resolved against the working directory, so relative paths work from
    // wherever the tool is run.
    const juce::File outputFolder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File fontFolder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    ResourceSet set (outputFolder);
    SkinFonts fonts;
    // Fonts come first because addArt paints text with them; if either typeface is missing,
    // nothing else is generated.
    if (! addFonts (set, fontFolder, fonts))
        return 1;

    addArt (set, fonts);
    addSamples (set);

    // Nothing is written until every resource has been generated; if writing fails, the error
    // message is printed and the tool exits with 1.
    if (const auto result = set.writeAll(); result.failed())
    {
        std::cerr << "krevo-resource-generator: " << result.getErrorMessage() << "\n";
        return 1;
    }
    return 0;
}
