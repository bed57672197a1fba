/*
 * Reads a folder's entries straight from opendir and readdir, drops "." and "..", every name that
 * is not strict UTF-8 and every name the wildcard does not match, then keeps each remaining entry
 * whose kind (file or folder) is in whatToLookFor.
 */
#include "core/FolderEntries.h"

#include "core/UntrustedXml.h"

#include <cstring>
#include <dirent.h>
#include <fnmatch.h>
#include <memory>

namespace krevo
{
juce::Array<juce::File> FolderEntries::find (const juce::File& folder, int whatToLookFor, const juce::String& wildcard)
{
    juce::Array<juce::File> found;
    // The deleter closes the directory on every return, early or not.
    const std::unique_ptr<DIR, int (*) (DIR*)> dir (::opendir (folder.getFullPathName().toRawUTF8()), ::closedir);

    // A folder that cannot be opened gives an empty list.
    if (dir == nullptr)
        return found;

    const auto pattern = wildcard.toStdString();
    const auto parentPath = juce::File::addTrailingSeparator (folder.getFullPathName());

    while (const auto* entry = ::readdir (dir.get()))
    {
        const auto* name = entry->d_name;
        const auto numBytes = std::strlen (name);

        // The UTF-8 check must come before String::fromUTF8 below; fnmatch gives 0 only on a
        // match.
        if (std::strcmp (name, ".") == 0 || std::strcmp (name, "..") == 0
            || ! UntrustedXml::isStrictUtf8 (name, numBytes) || ::fnmatch (pattern.c_str(), name, FNM_CASEFOLD) != 0)
            continue;

        // not getChildFile: a name starting with "~" would be taken for a path of its own
        const auto file = juce::File::createFileWithoutCheckingPath (
            parentPath + juce::String::fromUTF8 (name, static_cast<int> (numBytes)));
        const auto wanted = file.isDirectory() ? juce::File::findDirectories : juce::File::findFiles;

        if ((whatToLookFor & wanted) != 0)
            found.add (file);
    }

    return found;
}
} // namespace krevo
