/*
 * Checks krevo::FolderEntries::find against a temporary folder holding names that are and are not
 * valid UTF-8. For valid names, the result must match what the framework's own wildcard search
 * would find. The expected names are collected while the files are created, and both lists are
 * sorted before comparing, so the order find returns does not matter.
 */
#include "core/FolderEntries.h"

#include "tests/support/MalformedUtf8.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <sys/stat.h>

namespace
{
// Sorting case-sensitively gives both the found and the expected lists one fixed order, so they
// can be compared as arrays.
juce::StringArray sortedNames (const juce::Array<juce::File>& files)
{
    juce::StringArray names;
    for (const auto& file : files)
        names.add (file.getFileName());
    names.sort (false);
    return names;
}

// Names that are not UTF-8 come from archives unpacked as they are; the framework's iterator overran a string's
// buffer on them when the editor listed its presets and patterns.
TEST (FolderEntries, LeavesOutNamesThatAreNotUtf8AndFindsTheRestAsTheFrameworkDoes)
{
    const juce::TemporaryFile temporary;
    const auto folder = temporary.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto path = folder.getFullPathName().toStdString() + "/";
    const krevo::test::ScopedRemoval removal (path);

    juce::StringArray expected;

    for (const auto& shape : krevo::test::malformedUtf8Shapes())
    {
        if (shape.bytes.size() > 200) // a name holds at most 255 bytes
            continue;

        SCOPED_TRACE (shape.name);
        // Each malformed name gets a valid twin, and only the twin enters the expected list, so
        // exactly the malformed names must be dropped.
        ASSERT_TRUE (std::ofstream (path + shape.bytes + ".zqp") << "<R/>");
        ASSERT_TRUE (std::ofstream (path + "Good " + shape.name + ".zqp") << "<R/>");
        expected.add (juce::String ("Good ") + shape.name + ".zqp");
    }

    // A multi-byte UTF-8 name, a leading tilde, a hidden dot file and an upper-case extension must
    // all be found, so the "*.zqp" match is not limited to ASCII, visible or lower-case names.
    for (const auto* name : { "Caf\xc3\xa9.zqp", "~Tilde.zqp", ".hidden.zqp", "LOUD.ZQP" })
    {
        ASSERT_TRUE (std::ofstream (path + name) << "<R/>");
        expected.add (juce::String::fromUTF8 (name));
    }

    ASSERT_TRUE (std::ofstream (path + "notes.txt") << "not a preset");

    // mkdir takes the raw bytes, so a folder with an invalid sequence can be made; that folder
    // must be missing from the directory listing below.
    for (const auto* name : { "Folder", "Folder \xf0\x9f\xa5\x81", "Not\xc0\xaf-Folder" })
        ASSERT_EQ (::mkdir ((path + name).c_str(), 0700), 0);

    // The link to Folder is expected among the directories found below.
    ASSERT_TRUE (folder.getChildFile ("Folder").createSymbolicLink (folder.getChildFile ("Link"), true));

    const auto found = krevo::FolderEntries::find (folder, juce::File::findFiles, "*.zqp");
    expected.sort (false);
    EXPECT_EQ (sortedNames (found), expected);

    for (const auto& file : found)
        EXPECT_EQ (file.getParentDirectory(), folder) << file.getFullPathName();

    EXPECT_EQ (sortedNames (krevo::FolderEntries::find (folder, juce::File::findDirectories, "*")),
               (juce::StringArray { "Folder", juce::String::fromUTF8 ("Folder \xf0\x9f\xa5\x81"), "Link" }));
    // A folder that does not exist yields an empty array.
    EXPECT_TRUE (krevo::FolderEntries::find (folder.getChildFile ("missing"), juce::File::findFiles, "*").isEmpty());
}
} // namespace
