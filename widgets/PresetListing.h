#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace krevo
{
/** The preset files below a folder as the preset menu shows them: at every level the sub-folders first, then the
    level's own "*.zqp" files, each list in natural name order; presets are numbered from 1 in that order, depth
    first. Links are followed, but a folder reached a second time (a link loop, two links to one place) is listed
    once, and depth and counts are capped, so a looping or huge tree cannot stall the message thread. */
class PresetListing final
{
public:
    struct Limits
    {
        int maxDepth = 8;       // sub-folder levels below the root
        int maxPresets = 2000;
        int maxFolders = 500;
    };

    /** One folder of the menu: its sub-folders, then its own presets, numbered firstId onwards. */
    struct Folder
    {
        juce::String name;
        std::vector<Folder> subfolders;
        int firstId = 1;
        juce::StringArray presetNames;   // file names without extension
    };

    PresetListing() = default;

    /** Walks the tree below root, leaving out folders named exactly as one of excludedFolders (message thread). */
    [[nodiscard]] static PresetListing scan (const juce::File& root, const juce::StringArray& excludedFolders,
                                             Limits limits);
    [[nodiscard]] static PresetListing scan (const juce::File& root, const juce::StringArray& excludedFolders)
    {
        return scan (root, excludedFolders, Limits());
    }

    /** Natural order of two files' names, not case-sensitive; names differing only in case keep a fixed order. */
    [[nodiscard]] static int compareFileNames (const juce::File& a, const juce::File& b);

    [[nodiscard]] const Folder& getRoot() const noexcept             { return root; }
    [[nodiscard]] int getNumPresets() const noexcept                 { return paths.size(); }

    /** Full path of the preset with this id, or an empty string when no preset has it. */
    [[nodiscard]] juce::String getPath (int id) const                { return id > 0 && id <= paths.size() ? paths[id - 1] : juce::String(); }

    /** Id of the preset at exactly this path (case-sensitive), or 0 when it is not listed. */
    [[nodiscard]] int findId (const juce::String& path) const        { return paths.indexOf (path) + 1; }

    /** True when a cap left presets or folders out. */
    [[nodiscard]] bool wasCut() const noexcept                       { return cut; }

private:
    class Scanner;

    Folder root;
    juce::StringArray paths;
    bool cut = false;
};
} // namespace krevo
