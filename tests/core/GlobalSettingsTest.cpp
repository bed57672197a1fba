/*
 * Exercises orvane::GlobalSettings, which keeps a product file and a maker-wide file of XML
 * attributes in a shared folder that each test gets fresh. Tests write settings files by hand or
 * through one instance, then read them back through another instance or a strict parse with
 * krevo::UntrustedXml. They cover the folder layout, defaults on first read, attribute order,
 * merging of saves from several instances, folder links, write failures, and files the strict
 * reader refuses, which must be moved aside rather than written over. An instance sees disk
 * changes only after it reloads, so tests that compare writers use fresh instances.
 */
#include "core/GlobalSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

#include "core/UntrustedXml.h"
#include "tests/core/UnreadableSettingsFiles.h"
#include "tests/support/TempSharedDocuments.h"

namespace
{
// Each test gets its own shared folder, so files written by one test never reach another.
class FreshSharedFolder : public ::testing::Test
{
protected:
    // Declared before settings, so the temporary shared folder is in place before settings is
    // constructed and still there when settings is destroyed.
    krevo::test::TempSharedDocuments shared;
    orvane::GlobalSettings settings;

    // The maker folder is the Quintelle child of the shared folder; the layout tests check every
    // other path against it.
    juce::File maker() const { return shared.folder().getChildFile ("Quintelle"); }

    /** Sets one integer in the product or the maker file and saves that file. */
    static bool setAndSave (orvane::GlobalSettings& s, bool maker, const char* key, int value)
    {
        // Setting with false defers the write, so the result this helper returns comes from the
        // explicit save.
        if (maker)
        {
            s.setMakerInt (key, value, false);
            return s.saveMakerSettings();
        }

        s.setProductInt (key, value, false);
        return s.saveProductSettings();
    }

    // Names come back in stored order, which the sorting test uses to see whether a load sorted
    // them.
    static juce::StringArray attributeNames (const juce::XmlElement& e)
    {
        juce::StringArray names;
        for (int i = 0; i < e.getNumAttributes(); ++i)
            names.add (e.getAttributeName (i));
        return names;
    }
};
} // namespace

TEST_F (FreshSharedFolder, SharedFolderComesFromTheEnvironment)
{
    EXPECT_EQ (orvane::GlobalSettings::getSharedDocumentsFolder(), shared.folder());
}

TEST_F (FreshSharedFolder, GettersCreateTheFolderLayout)
{
    // These getter calls are what create the folders checked in the loop below.
    EXPECT_EQ (settings.getRootFolder(), maker());
    EXPECT_EQ (settings.getPresetsFolder(), maker().getChildFile ("Presets/Krevo"));
    EXPECT_EQ (settings.getSettingsFolder(), maker().getChildFile ("Settings"));
    EXPECT_EQ (settings.getNewsFolder(), maker().getChildFile ("Temp/News"));
    EXPECT_EQ (settings.getProductSettingsFile(), maker().getChildFile ("Settings/Krevo.zqs"));
    EXPECT_EQ (settings.getMakerSettingsFile(), maker().getChildFile ("Settings/Quintelle.zqs"));
    EXPECT_EQ (settings.getNotificationFile(), maker().getChildFile ("Temp/News/Krevo.zqn"));

    // Temp exists too, as the parent that Temp/News needed.
    for (const auto* folder : { "Presets/Krevo", "Settings", "Temp", "Temp/News" })
        EXPECT_TRUE (maker().getChildFile (folder).isDirectory()) << folder;

    // The notification cache and the pattern folder are made by their writers, not by the getters.
    EXPECT_FALSE (settings.getNotificationFile().exists());
    EXPECT_FALSE (settings.getPatternsFolder().exists());
}

TEST_F (FreshSharedFolder, FirstReadCreatesEmptyFilesAndGivesDefaults)
{
    // With no files yet, the first read creates both settings files empty and returns the caller's
    // default; an empty file is not an error.
    EXPECT_EQ (settings.getProductInt ("KickNote", 60), 60);
    EXPECT_TRUE (settings.getMakerBool ("ZQ-pn1", true));

    EXPECT_TRUE (settings.getProductSettingsFile().existsAsFile());
    EXPECT_EQ (settings.getProductSettingsFile().getSize(), 0);
    EXPECT_EQ (settings.getMakerSettingsFile().getSize(), 0);

    // A save with no keys still writes a root element, tagged for the maker file.
    ASSERT_TRUE (settings.saveMakerSettings());
    const auto written = juce::parseXML (settings.getMakerSettingsFile());
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getTagName(), "QUINTELLE_GLOBAL_SETTINGS");
}

TEST_F (FreshSharedFolder, AttributesComeBackSortedAndNewKeysAreAppended)
{
    // Called only to create the Settings folder, so the hand-written file can be placed before the
    // first read.
    settings.getSettingsFolder();
    ASSERT_TRUE (settings.getProductSettingsFile().replaceWithText (R"(<Krevo_GLOBAL_SETTINGS b="2" A="1" c="3"/>)"));

    // This first read loads the file; the set with true then saves Aa after the keys already
    // there.
    EXPECT_EQ (settings.getProductInt ("A", 0), 1);
    settings.setProductInt ("Aa", 4, true);
    // A load without sorting keeps file order with Aa appended; with sorting, upper-case names
    // come first, giving A, Aa, b, c.
    EXPECT_EQ (attributeNames (*settings.loadProductSettings (false)), juce::StringArray ("A", "b", "c", "Aa"));
    EXPECT_EQ (attributeNames (*settings.loadProductSettings (true)), juce::StringArray ("A", "Aa", "b", "c"));
}

TEST_F (FreshSharedFolder, ABrokenFileReadsAsEmptyAndAForeignRootKeepsItsName)
{
    settings.getSettingsFolder();
    // Text that is not XML reads as empty: its KickNote is not picked up, and the root gets the
    // product's own tag.
    ASSERT_TRUE (settings.getProductSettingsFile().replaceWithText ("KickNote=36, not XML at all"));
    EXPECT_EQ (settings.getProductInt ("KickNote", 60), 60);
    EXPECT_EQ (settings.loadProductSettings (true)->getTagName(), "Krevo_GLOBAL_SETTINGS");

    // A valid root with another tag is kept: its name and its KickNote survive a save that adds
    // WindowSize.
    ASSERT_TRUE (settings.getProductSettingsFile().replaceWithText (R"(<Other KickNote="36"/>)"));
    settings.loadProductSettings (true);
    settings.setProductDouble ("WindowSize", 1.5, true);
    const auto written = juce::parseXML (settings.getProductSettingsFile());
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getTagName(), "Other");
    EXPECT_EQ (written->getIntAttribute ("KickNote"), 36);
    EXPECT_DOUBLE_EQ (written->getDoubleAttribute ("WindowSize"), 1.5);
}

TEST_F (FreshSharedFolder, TypedReadsTellAnAbsentKeyFromAnEmptyValue)
{
    settings.getSettingsFolder();
    // One string per key is checked through every typed getter, so each row shows how one value
    // converts.
    ASSERT_TRUE (settings.getProductSettingsFile().replaceWithText (
        R"(<Krevo_GLOBAL_SETTINGS Empty="" Text="abc" Yes="yes" True=" T" One="1" No="no" Zero="0" Half="0.5"/>)"));

    struct Case { const char* key; int asInt; double asDouble; bool asBool; };
    // Only an absent key yields the default; any present value, even empty or unparseable, is
    // converted. So Empty and Text read as zero and false. The bools are true for yes, " T" and 1,
    // and false for no, 0 and 0.5, and an int read of 0.5 gives 0.
    const Case cases[] = {
        { "Absent", 7, 7.5, true },   // every type falls back to its default
        { "Empty", 0, 0.0, false },
        { "Text", 0, 0.0, false },
        { "Yes", 0, 0.0, true },
        { "True", 0, 0.0, true },
        { "One", 1, 1.0, true },
        { "No", 0, 0.0, false },
        { "Zero", 0, 0.0, false },
        { "Half", 0, 0.5, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        EXPECT_EQ (settings.getProductInt (c.key, 7), c.asInt);
        EXPECT_DOUBLE_EQ (settings.getProductDouble (c.key, 7.5), c.asDouble);
        EXPECT_EQ (settings.getProductBool (c.key, true), c.asBool);
    }

    // Strings draw the same line: an empty value comes back empty, not as the fallback.
    EXPECT_EQ (settings.getProductString ("Absent", "fallback"), "fallback");
    EXPECT_EQ (settings.getProductString ("Empty", "fallback"), "");
}

TEST_F (FreshSharedFolder, OneInstanceDoesNotSeeAnotherUntilItReloads)
{
    // Both instances use the same maker file, but each holds its own loaded copy.
    orvane::GlobalSettings other;
    EXPECT_EQ (settings.getMakerInt ("ZQ-LHMouse", 0), 0);
    other.setMakerInt ("ZQ-LHMouse", 1, true);

    // The other instance's save is on disk, yet this one returns its cached 0 until
    // loadMakerSettings reads the file again.
    EXPECT_EQ (settings.getMakerInt ("ZQ-LHMouse", 0), 0);
    settings.loadMakerSettings (true);
    EXPECT_EQ (settings.getMakerInt ("ZQ-LHMouse", 0), 1);
}

// Users move the maker folder or its settings folder elsewhere and link it back: the files are made, read and
// saved in the folder the link leads to, and the link stays.
TEST_F (FreshSharedFolder, LinkedMakerAndSettingsFoldersKeepWorking)
{
    // First the whole maker folder, then only its Settings folder, is a link into Moved.
    for (const auto* linked : { "Quintelle", "Quintelle/Settings" })
    {
        SCOPED_TRACE (linked);
        // Each pass starts from nothing: the previous link is deleted at the end of its pass, and
        // Moved is made again empty.
        ASSERT_TRUE (maker().deleteRecursively());
        const auto real = shared.folder().getChildFile ("Moved");
        ASSERT_TRUE (real.deleteRecursively());
        ASSERT_TRUE (real.createDirectory());
        const auto link = shared.folder().getChildFile (linked);
        ASSERT_TRUE (link.getParentDirectory().createDirectory());
        ASSERT_TRUE (real.createSymbolicLink (link, true));

        orvane::GlobalSettings first;
        EXPECT_EQ (first.getProductInt ("KickNote", 60), 60);
        first.setProductInt ("KickNote", 40, true);
        first.setMakerInt ("ZQ-LHMouse", 1, true);

        // When the maker folder itself is the link, the files land in Moved/Settings; when
        // Settings is the link, they land directly in Moved.
        const juce::String inReal = link == maker() ? "Settings/" : "";
        EXPECT_TRUE (real.getChildFile (inReal + "Krevo.zqs").existsAsFile());
        EXPECT_TRUE (real.getChildFile (inReal + "Quintelle.zqs").existsAsFile());
        EXPECT_TRUE (link.isSymbolicLink());
        // Fresh instances read through the link what the first instance saved.
        EXPECT_EQ (orvane::GlobalSettings().getProductInt ("KickNote", 60), 40);
        EXPECT_EQ (orvane::GlobalSettings().getMakerInt ("ZQ-LHMouse", 0), 1);

        ASSERT_TRUE (link.deleteFile());
    }
}

// A folder link that leads nowhere is not followed into a new folder at its target: reads give defaults, saves
// fail, and nothing appears where it points.
TEST_F (FreshSharedFolder, DanglingFolderLinksGetNothingAtTheirTargets)
{
    // On each pass one folder of the layout is a link to Gone/Folder, which does not exist.
    for (const auto* linked : { "Quintelle", "Quintelle/Settings", "Quintelle/Temp/News", "Quintelle/Presets/Krevo" })
    {
        SCOPED_TRACE (linked);
        ASSERT_TRUE (maker().deleteRecursively());
        const auto target = shared.folder().getChildFile ("Gone/Folder");
        const auto link = shared.folder().getChildFile (linked);
        ASSERT_TRUE (link.getParentDirectory().createDirectory());
        ASSERT_TRUE (target.createSymbolicLink (link, true));

        // what a new instance, its notification service, a settings save and a first pattern save do
        orvane::GlobalSettings instance;
        EXPECT_EQ (instance.getProductInt ("KickNote", 60), 60);
        // Even with its target missing, the presets getter still gives a non-empty path.
        EXPECT_TRUE (instance.getPresetsFolder().getFullPathName().isNotEmpty());
        instance.setProductInt ("KickNote", 40, true);
        instance.setMakerInt ("ZQ-LHMouse", 1, true);
        (void) orvane::GlobalSettings::createEmptyFile (instance.getNotificationFile());
        (void) instance.getPatternsFolder().createDirectory();

        // Gone must still not exist after all of these calls, so none of them created the link's
        // target.
        EXPECT_FALSE (shared.folder().getChildFile ("Gone").exists());
        ASSERT_TRUE (link.deleteFile());
    }
}

TEST_F (FreshSharedFolder, ASaveThatCannotWriteReportsFalse)
{
    // A plain file where the settings folder should be: the folder cannot be made, reads give defaults.
    ASSERT_TRUE (maker().getChildFile ("Settings").create());
    EXPECT_EQ (settings.getProductInt ("KickNote", 60), 60);
    settings.setProductInt ("KickNote", 40, false);
    // The value was set in memory, but the save reports false because a plain file stands at the
    // Settings path.
    EXPECT_FALSE (settings.saveProductSettings());
}

// Another instance (or a hand edit) saves between this instance's load and its save: a save writes only the keys
// this instance set, into the file as it stands.
TEST_F (FreshSharedFolder, ASaveKeepsWhatAnotherInstanceSavedSinceTheLoad)
{
    // These reads load both files before the other instance writes to them.
    EXPECT_EQ (settings.getProductInt ("KickNote", 60), 60);
    EXPECT_FALSE (settings.getMakerBool ("ZQ-LHMouse", false));
    // StopNote is set without saving and then dropped by the reload, so it must never reach the
    // file.
    settings.setProductInt ("StopNote", 80, false);
    settings.loadProductSettings (true); // a reload forgets what was not saved

    // After settings has loaded, other saves four product keys and one maker key; the later saves
    // by settings must not erase them.
    orvane::GlobalSettings other;
    other.setProductInt ("KickNote", 40, false);
    other.setProductInt ("StartWithKey", 1, false);
    other.setProductInt ("StartNote", 60, true);
    other.setMakerInt ("Other-Licence", 7, true);

    // WindowSize and ZQ-LHMouse are the only keys settings changes after its reload, so only they
    // are written into the file as it now stands.
    settings.setProductDouble ("WindowSize", 0.75, true);
    settings.setMakerInt ("ZQ-LHMouse", 1, true);

    // A fresh instance reads the merged file: the keys of both writers, and no StopNote.
    orvane::GlobalSettings reader;
    EXPECT_EQ (reader.getProductInt ("KickNote", 0), 40);
    EXPECT_EQ (reader.getProductInt ("StartWithKey", 0), 1);
    EXPECT_EQ (reader.getProductInt ("StartNote", 0), 60);
    EXPECT_DOUBLE_EQ (reader.getProductDouble ("WindowSize", 0.0), 0.75);
    EXPECT_EQ (reader.getProductInt ("StopNote", -1), -1);
    EXPECT_EQ (reader.getMakerInt ("Other-Licence", 0), 7);
    EXPECT_EQ (reader.getMakerInt ("ZQ-LHMouse", 0), 1);

    // what this instance holds is what it wrote
    EXPECT_EQ (settings.getProductInt ("KickNote", 0), 40);
}

// A file another program wrote in UTF-8, at the reader's limits: after this instance's save every value reads back
// as it was, in both files.
TEST_F (FreshSharedFolder, ValuesAtTheReadersLimitsSurviveASave)
{
    // Builds a value by repeating one UTF-8 sequence; for example 3350 two-byte letters take 6700
    // bytes.
    const auto text = [] (const char* utf8, int times)
    { return juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 (utf8)), times); };
    struct Row
    {
        const char* name;
        juce::String value;
        juce::String written;
    };
    // value goes into the file and written is what the attribute must read back as: entity
    // references come back decoded. The caret row is 300 bytes short of
    // krevo::UntrustedXml::maxBytes, leaving room for the rest of the file.
    const Row rows[] = {
        { "AccentedLetters", text ("\xc3\xa9", 3350), text ("\xc3\xa9", 3350) },
        { "CjkCharacters", text ("\xe4\xb8\xad", 3000), text ("\xe4\xb8\xad", 3000) },
        { "Emoji", text ("\xf0\x9f\x98\x80", 3000), text ("\xf0\x9f\x98\x80", 3000) },
        { "Ampersands", text ("&amp;", 3000), text ("&", 3000) },
        { "LessThan", text ("&lt;", 3000), text ("<", 3000) },
        { "CaretsNearTheSizeLimit", text ("^", krevo::UntrustedXml::maxBytes - 300),
          text ("^", krevo::UntrustedXml::maxBytes - 300) },
        { "ReferencesWrittenBefore", text ("&#233;", 1000), text ("\xc3\xa9", 1000) },
    };

    for (const bool maker : { false, true })
    {
        for (const auto& row : rows)
        {
            SCOPED_TRACE (juce::String (maker ? "Maker" : "Product") + row.name);
            const auto file = maker ? settings.getMakerSettingsFile() : settings.getProductSettingsFile();
            const auto tag = maker ? "QUINTELLE_GLOBAL_SETTINGS" : "Krevo_GLOBAL_SETTINGS";
            // Two more keys sit beside Value, and a save by a new instance must leave them as they
            // are.
            ASSERT_TRUE (file.replaceWithText (juce::String ("<") + tag + " KickNote=\"40\" ZQ-pn1=\"1\" Value=\""
                                               + row.value + "\"/>"));

            orvane::GlobalSettings saver;
            // Only Saved changes, so the save has to carry every other value through from what it
            // loaded.
            ASSERT_TRUE (setAndSave (saver, maker, "Saved", 1));

            juce::String error;
            // The strict parser reads the written file, so any byte it refuses fails here with its
            // message.
            const auto written = krevo::UntrustedXml::parseFile (file, &error);
            ASSERT_NE (written, nullptr) << error;
            EXPECT_TRUE (written->getStringAttribute ("Value") == row.written);
            EXPECT_EQ (written->getIntAttribute ("KickNote"), 40);
            EXPECT_EQ (written->getIntAttribute ("ZQ-pn1"), 1);
            EXPECT_EQ (written->getIntAttribute ("Saved"), 1);
        }
    }
}

// Other products keep elements and text of their own in the shared file: every save keeps them, in their order.
TEST_F (FreshSharedFolder, ChildElementsAndTextSurviveEverySave)
{
    for (const bool maker : { false, true })
    {
        SCOPED_TRACE (maker ? "Maker" : "Product");
        const auto file = maker ? settings.getMakerSettingsFile() : settings.getProductSettingsFile();
        const juce::String tag = maker ? "QUINTELLE_GLOBAL_SETTINGS" : "Krevo_GLOBAL_SETTINGS";
        // Element children, text with an entity between them, and a nested element whose
        // attributes are not sorted all sit inside the root.
        const auto children =
            R"(<Product name="Other" licence="ABC-123"/>A note &amp; more<Other><Deep z="1" a="2">t</Deep></Other>)";
        ASSERT_TRUE (file.replaceWithText ("<" + tag + " b=\"2\" A=\"1\">" + children + "</" + tag + ">"));

        // Two saves by fresh instances, Saved 0 then 1; the second loads a file the first wrote,
        // so the children must survive a save of a saved file.
        for (int save = 0; save < 2; ++save)
        {
            orvane::GlobalSettings saver;
            ASSERT_TRUE (setAndSave (saver, maker, "Saved", save));
        }

        const auto written = krevo::UntrustedXml::parseFile (file);
        ASSERT_NE (written, nullptr);
        // The expected root has its attributes sorted, A before b, then Saved; isEquivalentTo with
        // false also compares attribute order.
        const auto expected =
            krevo::UntrustedXml::parse ("<" + tag + " A=\"1\" b=\"2\" Saved=\"1\">" + children + "</" + tag + ">");
        EXPECT_TRUE (written->isEquivalentTo (expected.get(), false)) << written->toString();
    }
}

TEST_F (FreshSharedFolder, ConcurrentSavesNeverLeaveAHalfWrittenFile)
{
    // Two instances (as two plug-in instances would) keep saving while a third keeps reading.
    settings.getSettingsFolder();
    std::atomic<bool> done { false };
    std::atomic<int> unreadable { 0 };

    // Each writer fills twenty keys with 2000-character values, so each file it writes holds at
    // least 40000 characters of values.
    auto writer = [&done] (int value)
    {
        orvane::GlobalSettings mine;
        for (int i = 0; i < 20; ++i)
            mine.setMakerString ("Key" + juce::String (i), juce::String (value).paddedLeft ('x', 2000), false);

        for (int i = 0; i < 150; ++i)
            mine.saveMakerSettings();

        // Whichever writer finishes first sets done, which ends the reader's loop.
        done = true;
    };

    std::thread first (writer, 1), second (writer, 2);
    const auto file = settings.getMakerSettingsFile();

    // An empty file is skipped; any non-empty file that fails to parse counts as half-written.
    while (! done)
        if (file.getSize() > 0 && juce::parseXML (file) == nullptr)
            ++unreadable;

    first.join();
    second.join();
    EXPECT_EQ (unreadable.load(), 0);
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);   // no temporaries left
}

TEST_F (FreshSharedFolder, PatternNamesStayInsideThePatternFolder)
{
    // usable says whether getPatternFile should return a file for the name.
    struct Case { const char* name; bool usable; };
    // Refused: empty, blank, dot-only or dot-led names, either kind of path separator, a colon and
    // control characters. Allowed: letters outside ASCII and an inner dot.
    const Case cases[] = {
        { "Groove 1", true }, { "Über-Beat", true }, { "a.b", true },
        { "", false }, { "   ", false }, { ".", false }, { "..", false }, { ".hidden", false },
        { "../x", false }, { "..\\x", false }, { "a/b", false }, { "/etc/passwd", false },
        { "a:b", false }, { "tab\there", false }, { "line\nbreak", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = settings.getPatternFile (juce::CharPointer_UTF8 (c.name));
        ASSERT_EQ (file.has_value(), c.usable);

        if (file)
        {
            // An accepted name lands directly in the patterns folder, and isPatternFile accepts
            // the file made from it.
            EXPECT_EQ (file->getParentDirectory(), settings.getPatternsFolder());
            EXPECT_TRUE (settings.isPatternFile (*file));
        }
    }

    // Length is limited too: 300 characters are refused.
    EXPECT_FALSE (settings.getPatternFile (juce::String::repeatedString ("x", 300)).has_value());

    // Paths built by joining strings, as a caller might do, are judged after "." and ".." are removed.
    const auto patterns = settings.getPatternsFolder().getFullPathName();
    EXPECT_FALSE (settings.isPatternFile (juce::File (patterns + "/../x.ptr")));
    // Only a file directly in the patterns folder, with the .ptr extension and a non-empty base
    // name, counts.
    EXPECT_FALSE (settings.isPatternFile (juce::File (patterns + "/sub/x.ptr")));
    EXPECT_FALSE (settings.isPatternFile (juce::File (patterns + "/x.zqp")));
    EXPECT_FALSE (settings.isPatternFile (juce::File (patterns + "/.ptr")));
}

TEST_F (FreshSharedFolder, OnlyPathsBelowThePresetsFolderCountAsInside)
{
    const auto presets = settings.getPresetsFolder().getFullPathName();
    EXPECT_TRUE (settings.isInsidePresetsFolder (juce::File (presets + "/Init.zqp")));
    EXPECT_TRUE (settings.isInsidePresetsFolder (juce::File (presets + "/Drums/Tight.zqp")));
    // The presets folder itself does not count as inside it.
    EXPECT_FALSE (settings.isInsidePresetsFolder (juce::File (presets)));
    EXPECT_FALSE (settings.isInsidePresetsFolder (juce::File (presets + "/../Other.zqp")));
    // This path begins with the same characters as the presets path but names a sibling folder, so
    // it must count as outside.
    EXPECT_FALSE (settings.isInsidePresetsFolder (juce::File (presets + "Evil/x.zqp")));
    EXPECT_FALSE (settings.isInsidePresetsFolder (juce::File ("/etc/passwd")));
    // A default File, with an empty path, is outside.
    EXPECT_FALSE (settings.isInsidePresetsFolder (juce::File()));
}

//======================================================================================================================
// A settings file the strict reader refuses is never written over: reading changes nothing, and the first save
// keeps its bytes under a name beside it that says why. A file whose only fault is its encoding is read in it.
namespace
{
// Which of the two settings files a parameterised case writes.
enum class SettingsFile
{
    product,
    maker
};

// One case: a refused file's content and whether it goes in the product or the maker file.
struct UnreadableCase
{
    SettingsFile which;
    krevo::test::UnreadableSettingsFile file;

    // Lets GoogleTest print a case by its file's name.
    friend void PrintTo (const UnreadableCase& c, std::ostream* out) { *out << c.file.name; }
};

// The same set of unreadable files is built twice, once with the product's root tag and once with
// the maker's.
std::vector<UnreadableCase> unreadableCases()
{
    std::vector<UnreadableCase> cases;
    for (const auto& f : krevo::test::unreadableSettingsFiles ("Krevo_GLOBAL_SETTINGS"))
        cases.push_back ({ SettingsFile::product, f });
    for (const auto& f : krevo::test::unreadableSettingsFiles ("QUINTELLE_GLOBAL_SETTINGS"))
        cases.push_back ({ SettingsFile::maker, f });
    return cases;
}

class UnreadableSettings : public FreshSharedFolder, public ::testing::WithParamInterface<UnreadableCase>
{
protected:
    bool isMaker() const { return GetParam().which == SettingsFile::maker; }
    // The file under test, taken from the fixture's instance; the test plants bytes there before
    // any read.
    juce::File file() const { return isMaker() ? settings.getMakerSettingsFile() : settings.getProductSettingsFile(); }
    int readInt (orvane::GlobalSettings& s, const char* key, int fallback)
    {
        return isMaker() ? s.getMakerInt (key, fallback) : s.getProductInt (key, fallback);
    }
    // Files whose names are the settings file's name plus a dot suffix, which is where kept-aside
    // copies are looked for.
    juce::Array<juce::File> keptFiles() const
    {
        return file().getParentDirectory().findChildFiles (juce::File::findFiles, false, file().getFileName() + ".*");
    }
    bool save (orvane::GlobalSettings& s)
    {
        // Sets without saving, then saves, so the bool returned is the save's result.
        isMaker() ? s.setMakerInt ("Saved", 1, false) : s.setProductInt ("Saved", 1, false);
        return isMaker() ? s.saveMakerSettings() : s.saveProductSettings();
    }
};

TEST_P (UnreadableSettings, AreReadWithoutAWriteAndKeptAsideAtTheFirstSave)
{
    const auto& c = GetParam().file;
    // Plants the case's raw bytes where the settings file belongs.
    ASSERT_TRUE (file().replaceWithData (c.bytes.data(), c.bytes.size()));
    const auto folder = file().getParentDirectory();

    orvane::GlobalSettings reader;
    // c.read marks files the reader decodes anyway, giving KickNote 40; for the rest the default
    // 60 comes back.
    EXPECT_EQ (readInt (reader, "KickNote", 60), c.read ? 40 : 60);
    // unknown or off, the download switch reads as off either way; a missing file reads as on
    EXPECT_EQ (readInt (reader, "ZQ-pn1", isMaker() ? -1 : 7), isMaker() ? 0 : (c.read ? 0 : 7));
    // Reading wrote nothing: the bytes are still only in the settings file, and nothing has been
    // kept aside yet.
    EXPECT_EQ (krevo::test::filesHolding (folder, c.bytes), juce::Array<juce::File> { file() });
    EXPECT_EQ (keptFiles().size(), 0);

    // The first save moves the original bytes aside to exactly one file, named from the settings
    // file, the case's keptAs reason and a timestamp.
    ASSERT_TRUE (save (reader));
    const auto kept = krevo::test::filesHolding (folder, c.bytes);
    ASSERT_EQ (kept.size(), 1);
    const auto name = kept[0].getFileName();
    EXPECT_TRUE (name.startsWith (file().getFileName() + "." + c.keptAs + "-")) << name;
    EXPECT_EQ (name.fromLastOccurrenceOf ("-", false, false).length(), 6) << name; // YYYYMMDD-HHMMSS

    // the saved file is strict UTF-8 again and holds what was read, plus the change
    juce::String error;
    const auto saved = krevo::UntrustedXml::parseFile (file(), &error);
    ASSERT_NE (saved, nullptr) << error;
    EXPECT_EQ (saved->getIntAttribute ("Saved"), 1);
    // Note holds the case's UTF-8 text only when the original was decoded; otherwise the saved
    // file started from empty.
    EXPECT_EQ (saved->getStringAttribute ("Note"), c.read ? juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9")) : "");
    // ZQ-pn1 is saved as 0 in every maker case, but in the product file only when the original was
    // read.
    EXPECT_EQ (saved->getIntAttribute ("ZQ-pn1", -1), isMaker() || c.read ? 0 : -1);

    // read as it stands now: a second save keeps nothing more
    orvane::GlobalSettings next;
    EXPECT_EQ (readInt (next, "Saved", 0), 1);
    ASSERT_TRUE (save (next));
    // The second save finds a readable file, so the kept files are still just the one from the
    // first save.
    EXPECT_EQ (keptFiles(), kept);
}

// Test names join Maker or Product to the case name, so a file used in both instantiations gets
// two distinct names.
INSTANTIATE_TEST_SUITE_P (BothFiles, UnreadableSettings, ::testing::ValuesIn (unreadableCases()),
                          [] (const auto& info) {
                              return std::string (info.param.which == SettingsFile::maker ? "Maker" : "Product")
                                     + info.param.file.name;
                          });

TEST_F (FreshSharedFolder, SpecialFilesAtASettingsPathAreKeptAsideBeforeASave)
{
    // a FIFO or a folder where the file belongs holds nothing to read, but is the user's and is never replaced
    const auto product = settings.getProductSettingsFile();
    ASSERT_EQ (::mkfifo (product.getFullPathName().toRawUTF8(), 0600), 0);
    const auto maker = settings.getMakerSettingsFile();
    ASSERT_TRUE (maker.createDirectory());
    ASSERT_TRUE (maker.getChildFile ("inside").replaceWithText ("x"));

    // The folder at the maker path holds nothing to read, so the download switch reads as off, not
    // as the default true.
    EXPECT_FALSE (settings.getMakerBool ("ZQ-pn1", true));
    settings.setProductInt ("KickNote", 40, true);
    settings.setMakerInt ("ZQ-LHMouse", 1, true);

    const auto folder = product.getParentDirectory();
    // Each save first moved its special file aside: the FIFO as a file, and the folder whole with
    // its contents.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "Krevo.zqs.unreadable-*").size(), 1);
    const auto keptFolders = folder.findChildFiles (juce::File::findDirectories, false, "Quintelle.zqs.unreadable-*");
    ASSERT_EQ (keptFolders.size(), 1);
    EXPECT_TRUE (keptFolders[0].getChildFile ("inside").existsAsFile());
    // Both saves then wrote real files where the special ones had stood.
    EXPECT_EQ (orvane::GlobalSettings().getProductInt ("KickNote", 0), 40);
    EXPECT_EQ (orvane::GlobalSettings().getMakerInt ("ZQ-pn1", -1), 0);
}

/** Lines written to the log while it lives. */
struct LogLines final : juce::Logger
{
    // Installs itself as the process-wide logger; the destructor clears the logger rather than
    // restoring an earlier one.
    LogLines() { juce::Logger::setCurrentLogger (this); }
    ~LogLines() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};

/** Writes past a few bytes fail while it lives, for root as well, as on a full disk: the process's file size
    limit, with the signal that would end the process ignored. */
struct FileSizeLimit final
{
    // Lowers only the soft limit and keeps the hard one from previous. SIGXFSZ is ignored so that
    // a write over the limit fails with an error instead of ending the process.
    explicit FileSizeLimit (rlim_t bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &previous);
        auto limited = previous;
        limited.rlim_cur = bytes;
        ::setrlimit (RLIMIT_FSIZE, &limited);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    }
    // The limit is lifted before the old handler returns, so no write can raise SIGXFSZ once the
    // default action is back.
    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

TEST_F (FreshSharedFolder, AWriteThatFailsAfterTheKeepAsideKeepsTheBytesOnceAndSaysSo)
{
    for (const bool maker : { false, true })
    {
        SCOPED_TRACE (maker ? "Maker" : "Product");
        // Text that is not XML, worded differently per file, so each file's copies can be told
        // apart.
        const std::string refused = std::string ("KickNote=40, not XML, the ") + (maker ? "maker's" : "product's");
        const auto file = maker ? settings.getMakerSettingsFile() : settings.getProductSettingsFile();
        ASSERT_TRUE (file.replaceWithData (refused.data(), refused.size()));

        LogLines log;
        {
            // With a 16-byte limit no settings file fits, so every save below fails at the write.
            const FileSizeLimit full (16);
            // Four fresh instances each try once; the bytes must still be kept aside only once.
            for (int save = 0; save < 4; ++save)
            {
                orvane::GlobalSettings saver;
                EXPECT_FALSE (setAndSave (saver, maker, "Saved", 1));
            }
        }

        // the file as it was, and one copy beside it
        const auto kept =
            file.getParentDirectory().findChildFiles (juce::File::findFiles, false, file.getFileName() + ".*");
        ASSERT_EQ (kept.size(), 1);
        // Exactly two files hold the refused bytes: the untouched settings file and its single
        // copy.
        EXPECT_EQ (krevo::test::filesHolding (file.getParentDirectory(), refused).size(), 2);
        EXPECT_TRUE (krevo::test::filesHolding (file.getParentDirectory(), refused).contains (file));

        // Counts log lines that report a failed save in either wording; one per attempt is
        // expected.
        const auto failures = [&log]
        {
            int n = 0;
            for (const auto& line : log.lines)
                n += line.contains ("could not be saved") || line.contains ("were not saved") ? 1 : 0;
            return n;
        };
        EXPECT_EQ (failures(), 4) << log.lines.joinIntoString ("\n");
        // Since every write failed, no line may claim the values were saved in the file's place.
        EXPECT_FALSE (log.lines.joinIntoString ("\n").contains ("are saved in its place"));

        // with room again, the next save writes and keeps nothing more
        orvane::GlobalSettings saver;
        EXPECT_TRUE (setAndSave (saver, maker, "Saved", 1));
        // With the limit gone, the save succeeds and leaves the kept files as they were.
        EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, file.getFileName() + ".*"),
                   kept);
        orvane::GlobalSettings reader;
        EXPECT_EQ (maker ? reader.getMakerInt ("Saved", 0) : reader.getProductInt ("Saved", 0), 1);
    }
}
} // namespace
