#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace krevo::gen
{
/** Collects the generated files, writes them into the output folder (only when their bytes changed,
    so an unchanged resource rebuilds nothing) and writes the catalogue source that embeds them. */
class ResourceSet
{
public:
    explicit ResourceSet (const juce::File& outputFolder);

    /** A named resource; its identifier comes from the file name (hyphens dropped, dot to underscore). */
    void addNamed (const juce::String& fileName, juce::MemoryBlock data);

    /** Skin image `number` (1..115). */
    void addSkin (int number, juce::MemoryBlock data);

    /** Writes every file and then the catalogue; fails when a skin number is missing or a write fails. */
    [[nodiscard]] juce::Result writeAll() const;

    /** The identifier a file name gives: "OpenSans-Bold.ttf" -> "OpenSansBold_ttf". */
    [[nodiscard]] static juce::String identifierFor (const juce::String& fileName);

    static constexpr int numSkinImages = 115;

private:
    struct Entry
    {
        juce::String fileName;
        juce::MemoryBlock data;
    };

    [[nodiscard]] juce::String catalogueSource() const;

    juce::File folder;
    std::vector<Entry> named;
    std::map<int, Entry> skins;
};
} // namespace krevo::gen
