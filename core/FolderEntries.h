#pragma once

#include <juce_core/juce_core.h>

namespace krevo
{
/** Lists a folder without the framework's directory iterator, which makes a string of every name as if it were
    UTF-8 and overruns the string's buffer on a name that is not (a file unpacked from an archive made on another
    system, say). Such names are left out: no string can be made of them. */
class FolderEntries final
{
public:
    /** The files or folders (juce::File::findFiles, juce::File::findDirectories, or both) directly inside folder
        whose names match wildcard, not case-sensitive, as juce::File::findChildFiles finds them: links followed,
        hidden entries included, in no particular order. */
    [[nodiscard]] static juce::Array<juce::File> find (const juce::File& folder, int whatToLookFor,
                                                       const juce::String& wildcard);
};
} // namespace krevo
