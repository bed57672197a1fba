/*
 * Builds a PresetListing by walking a folder tree depth first. scan makes a Scanner only when the
 * root is a directory, and the Scanner recursively fills Folder nodes and the listing's flat paths
 * array, where a preset's id is its index plus one. At each level the Scanner finishes all
 * sub-folders before adding that level's own presets, so each folder's firstId follows the ids
 * given out below it. One visited set of canonical paths, shared by the whole walk, drops any
 * folder reached a second time, and the depth, folder and preset caps set the cut flag.
 */
#include "widgets/PresetListing.h"

#include "core/FolderEntries.h"
#include "core/GlobalSettings.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>

namespace krevo
{
namespace
{
constexpr auto presetWildcard = orvane::GlobalSettings::presetFileWildcard;

juce::Array<juce::File> sortedChildren (const juce::File& folder, int whatToLookFor, const juce::String& wildcard)
{
    // hidden entries are listed too: a preset folder is the user's own
    auto children = FolderEntries::find (folder, whatToLookFor, wildcard);
    // Equal natural names fall back to a case-sensitive compare, so the order is fixed, e.g. "P2"
    // sorts before "P10".
    std::sort (children.begin(), children.end(),
               [] (const juce::File& a, const juce::File& b) { return PresetListing::compareFileNames (a, b) < 0; });
    return children;
}

/** The folder's path with every link resolved, or an empty string when that fails (dangling, no permission). */
std::string canonicalPathOf (const juce::File& folder)
{
    std::error_code error;
    const auto canonical = std::filesystem::canonical (std::filesystem::path (folder.getFullPathName().toStdString()), error);
    // An empty result means failure, and the scanner skips any folder that gets it.
    return error ? std::string() : canonical.string();
}
} // namespace

class PresetListing::Scanner
{
public:
    Scanner (PresetListing& listingToFill, const juce::StringArray& excluded, Limits limitsToKeep)
        : listing (listingToFill), excludedFolders (excluded), limits (limitsToKeep) {}

    void scanRoot (const juce::File& folder)
    {
        // Seeding the root means a link that points back to the root is skipped.
        visited.insert (canonicalPathOf (folder));
        scanFolder (listing.root, folder, 0);
    }

private:
    void scanFolder (Folder& into, const juce::File& folder, int depth)
    {
        for (const auto& entry : sortedChildren (folder, juce::File::findDirectories, "*"))
        {
            // The name comes from the link entry, but the directory test and the recursion use its
            // target.
            const auto target = entry.isSymbolicLink() ? entry.getLinkedTarget() : entry;

            if (! target.isDirectory() || excludedFolders.contains (entry.getFileName()))
                continue;

            // The root is depth 0, so with maxDepth 8, finding any directory inside a depth-8
            // folder sets cut. The break drops this level's remaining sub-folders but still lists
            // its presets.
            if (depth >= limits.maxDepth || numFolders >= limits.maxFolders)
            {
                listing.cut = true;
                break;
            }

            // a folder met before (through a link) would repeat its presets or, for an ancestor, never end
            const auto canonical = canonicalPathOf (target);
            // insert returns false when the path was already seen.
            if (canonical.empty() || ! visited.insert (canonical).second)
                continue;

            // The count covers the whole walk, not just this level.
            ++numFolders;
            Folder sub;
            sub.name = entry.getFileName();
            scanFolder (sub, target, depth + 1);
            into.subfolders.push_back (std::move (sub));
        }

        // If earlier folders hold 3 presets, this folder's ids start at 4.
        into.firstId = listing.paths.size() + 1;

        for (const auto& file : sortedChildren (folder, juce::File::findFiles, presetWildcard))
        {
            // The cap is global, so every later folder that has files also stops here.
            if (listing.paths.size() >= limits.maxPresets)
            {
                listing.cut = true;
                break;
            }

            into.presetNames.add (file.getFileNameWithoutExtension());
            listing.paths.add (file.getFullPathName());
        }
    }

    PresetListing& listing;
    const juce::StringArray& excludedFolders;
    const Limits limits;
    std::unordered_set<std::string> visited;
    int numFolders = 0;
};

PresetListing PresetListing::scan (const juce::File& root, const juce::StringArray& excludedFolders, Limits limits)
{
    PresetListing listing;

    // A root that is not a directory yields an empty listing with cut left false.
    if (root.isDirectory())
        Scanner (listing, excludedFolders, limits).scanRoot (root);

    return listing;
}

int PresetListing::compareFileNames (const juce::File& a, const juce::File& b)
{
    const auto& nameA = a.getFileName();
    const auto& nameB = b.getFileName();
    const auto natural = nameA.compareNatural (nameB, false);
    // Names like "a" and "A" compare equal naturally, and the plain compare breaks the tie.
    return natural != 0 ? natural : nameA.compare (nameB);
}
} // namespace krevo
