/*
 * Tests the preset menu built from the presets folder: ordering and ids, excluded and empty
 * folders, stepping with wrap-around, selecting by name or path, deferred rebuilds, menu answers
 * that arrive after a rebuild, opening the folder, link loops, depth and count caps, and
 * drive-letter normalising. Each fixture test writes a fresh tree into the global presets folder
 * and reads the menu through describe, so one expected string fixes order, ids, ticks and disabled
 * items. messagesSent flushes the box's pending change messages and resets the counter, so each
 * check counts only messages since the previous check.
 */
#include "widgets/ComboboxSubmenu.h"

#include "tests/support/FakeXdgOpen.h"
#include "tests/support/MalformedUtf8.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** One line per menu: "Folder>[A#1 B#2] Item#3 --- Open presets folder#99999", ticked items marked with '*',
    disabled ones with '!'. */
juce::String describe (const juce::PopupMenu& menu)
{
    // Recursive: a submenu's items appear inside brackets after its name, so a whole tree compares
    // as one string.
    juce::StringArray parts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            parts.add ("---");
        else if (item.subMenu != nullptr)
            parts.add (item.text + ">[" + describe (*item.subMenu) + "]");
        else
            parts.add (item.text + "#" + juce::String (item.itemID) + (item.isTicked ? "*" : "") + (item.isEnabled ? "" : "!"));
    }
    return parts.joinIntoString (" ");
}

// Every menu the tests read ends with a separator and the open-folder item, id 99999.
constexpr const char* openFolder = "--- Open presets folder#99999";

struct ChangeCounter final : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

/** The presets folder holding Init, Basic, Factory with "A 10" and "A 2", and Patterns, as a fresh tree. */
class PresetFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Deleting first means each test starts from exactly the tree below, whatever an earlier
        // test left behind.
        presets.deleteRecursively();
        presets = orvane::GlobalSettings().getPresetsFolder();
        for (const auto* path : { "Init.zqp", "Basic.zqp", "Factory/A 10.zqp", "Factory/A 2.zqp", "Patterns/Groove.ptr",
                                  "Patterns/Hidden.zqp" })
            touch (path);

        // Exclusion matches the exact name at any depth: Patterns and Factory/Patterns are
        // dropped, while a folder called patterns is kept.
        box.setExcludedFolders ({ "Patterns" });
        box.addChangeListener (&changes);
    }

    void TearDown() override
    {
        box.removeChangeListener (&changes);
        presets.deleteRecursively();
    }

    void touch (const juce::String& relativePath)
    {
        const auto file = presets.getChildFile (relativePath);
        // create also makes the missing parent folders, so nested paths need no separate directory
        // step.
        ASSERT_TRUE (file.create().wasOk());
        ASSERT_TRUE (file.replaceWithText ("<Krevo_SETTINGS/>"));
    }

    juce::String pathOf (const char* relativePath) const  { return presets.getChildFile (relativePath).getFullPathName(); }

    int messagesSent()
    {
        box.dispatchPendingMessages();
        // Returns the messages counted so far and sets the counter back to zero.
        return std::exchange (changes.count, 0);
    }

    juce::File presets = orvane::GlobalSettings().getPresetsFolder();
    orvane::ComboboxSubmenu box;
    ChangeCounter changes;
};

TEST_F (PresetFolder, MirrorsTheFolderWithSubFoldersFirstAndIdsDepthFirst)
{
    // Subfolders come before files, names sort by their numbers, so "A 2" comes before "A 10", and
    // ids go depth first: Factory's presets take 1 and 2, Basic 3, Init 4. The next id is one past
    // the last, and id 0 with an empty path means nothing is selected.
    EXPECT_EQ (describe (box.getMenu()), juce::String ("Factory>[A 2#1 A 10#2] Basic#3 Init#4 ") + openFolder);
    EXPECT_EQ (box.getNextId(), 5);
    EXPECT_EQ (box.getCurrentId(), 0);
    EXPECT_EQ (box.getCurrentPresetPath(), "");
}

TEST_F (PresetFolder, ListsEmptyFoldersAndExcludesOnlyTheExactName)
{
    ASSERT_TRUE (presets.getChildFile ("Empty/Inner").createDirectory().wasOk());
    ASSERT_TRUE (presets.getChildFile ("patterns").createDirectory().wasOk());
    touch ("Factory/Patterns/Deep.zqp");

    box.rebuildMenu (false);

    // Empty folders stay listed with empty brackets, even nested ones, while Deep.zqp under
    // Factory/Patterns is gone with its excluded folder.
    EXPECT_EQ (describe (box.getMenu()),
               juce::String ("Empty>[Inner>[]] Factory>[A 2#1 A 10#2] patterns>[] Basic#3 Init#4 ") + openFolder);
}

TEST_F (PresetFolder, StepsWrapAroundAndTellTheOwnerEachTime)
{
    struct Step { const char* name; bool next; int id; const char* path; };
    // Stepping walks the ids in order and wraps at both ends: previous from 1 goes to Init at 4,
    // next from 4 goes back to 1. Every step sends exactly one message.
    const Step steps[] = { { "FirstNext", true, 1, "Factory/A 2.zqp" },  { "Next", true, 2, "Factory/A 10.zqp" },
                           { "Previous", false, 1, "Factory/A 2.zqp" },  { "PreviousWraps", false, 4, "Init.zqp" },
                           { "NextWraps", true, 1, "Factory/A 2.zqp" } };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.next ? box.selectNext() : box.selectPrevious();
        EXPECT_EQ (box.getCurrentId(), step.id);
        EXPECT_EQ (box.getCurrentPresetPath(), pathOf (step.path));
        EXPECT_EQ (box.getLabelText(), presets.getChildFile (step.path).getFileNameWithoutExtension());
        EXPECT_EQ (messagesSent(), 1);
    }
}

TEST_F (PresetFolder, StepsWithNoPresetsLeftSelectNothingAndTellNobody)
{
    struct Step
    {
        const char* name;
        bool next;
        bool deferred;
    };
    // The deferred cases show that a step first carries out a pending rebuild, which is no longer
    // pending afterwards, and then finds nothing to select either.
    const Step steps[] = { { "Next", true, false },
                           { "Previous", false, false },
                           { "NextAfterTheLastWasDeleted", true, true },
                           { "PreviousAfterTheLastWasDeleted", false, true } };

    // what is left is no preset: excluded patterns and an empty folder
    for (const auto* path : { "Init.zqp", "Basic.zqp", "Factory" })
        ASSERT_TRUE (presets.getChildFile (path).deleteRecursively());
    ASSERT_TRUE (presets.getChildFile ("Empty").createDirectory().wasOk());

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        // The label is reset to Init before each step, so an unchanged label proves the step
        // selected nothing.
        box.setPresetName ("Init", false, true);
        box.rebuildMenu (step.deferred);
        step.next ? box.selectNext() : box.selectPrevious();
        EXPECT_EQ (box.getLabelText(), "Init");
        EXPECT_EQ (box.getCurrentPresetPath(), "");
        EXPECT_FALSE (box.isRebuildPending());
        EXPECT_EQ (messagesSent(), 0);
    }
}

TEST_F (PresetFolder, InitSelectsTheInitPresetOrNothing)
{
    // "Init" as a name selects Init.zqp while it exists; the next step from its id 4 wraps to id
    // 1.
    box.setPresetName ("Init", false, true);
    EXPECT_EQ (box.getLabelText(), "Init");
    EXPECT_EQ (box.getCurrentPresetPath(), pathOf ("Init.zqp"));
    box.selectNext();
    EXPECT_EQ (box.getCurrentPresetPath(), pathOf ("Factory/A 2.zqp"));

    // without an Init preset, "Init" must not make whatever holds id 1 current (Save would overwrite it)
    ASSERT_TRUE (presets.getChildFile ("Init.zqp").deleteFile());
    box.setPresetName ("Init", false, true);
    EXPECT_EQ (box.getLabelText(), "Init");
    EXPECT_EQ (box.getCurrentId(), 0);
    EXPECT_EQ (box.getCurrentPresetPath(), "");
    EXPECT_EQ (messagesSent(), 1);   // only the step above
}

TEST_F (PresetFolder, NamesAndTicksThePresetTheOwnerSets)
{
    // A full path inside the folder selects and ticks the matching item, here id 3.
    box.setPresetName (pathOf ("Basic.zqp"), false, false);
    EXPECT_EQ (box.getLabelText(), "Basic");
    EXPECT_EQ (box.getCurrentId(), 3);
    EXPECT_EQ (describe (box.getMenu()), juce::String ("Factory>[A 2#1 A 10#2] Basic#3* Init#4 ") + openFolder);

    box.setPresetName ("/nowhere/Gone.zqp", false, true);
    EXPECT_EQ (box.getLabelText(), "Gone");
    EXPECT_EQ (box.getCurrentId(), 3);   // a path that names no file leaves the current preset

    box.setPresetName ("Just text", true, false);
    EXPECT_EQ (box.getLabelText(), "Just text");
    // None of these three calls sends a change message, unlike stepping and selectItem.
    EXPECT_EQ (messagesSent(), 0);
}

TEST_F (PresetFolder, StepsAfterADeferredRebuildStartFromTheEnds)
{
    // Selecting Basic and then adding A 1 means a plain next step would land on whatever follows
    // Basic.
    box.selectItem (3);
    EXPECT_EQ (messagesSent(), 1);
    touch ("Factory/A 1.zqp");

    box.rebuildMenu (true);
    EXPECT_TRUE (box.isRebuildPending());
    // While a deferred rebuild is pending the current id is -1, distinct from the 0 that means
    // nothing selected.
    EXPECT_EQ (box.getCurrentId(), -1);
    // The step runs the rebuild first and starts from the first item, now A 1, rather than from
    // Basic's old position.
    box.selectNext();
    EXPECT_FALSE (box.isRebuildPending());
    EXPECT_EQ (box.getCurrentPresetPath(), pathOf ("Factory/A 1.zqp"));
    EXPECT_EQ (box.getLabelText(), "A 1");
    EXPECT_EQ (messagesSent(), 1);

    box.rebuildMenu (true);
    // A previous step after a deferred rebuild starts from the other end and gives the last item,
    // Init.
    box.selectPrevious();
    EXPECT_EQ (box.getCurrentPresetPath(), pathOf ("Init.zqp"));
    EXPECT_EQ (messagesSent(), 1);
}

TEST_F (PresetFolder, DeferredRebuildHappensOnceASecondLater)
{
    touch ("Late.zqp");
    box.rebuildMenu (true);
    // A deferred rebuild leaves the menu as it was until the rebuild runs.
    EXPECT_EQ (describe (box.getMenu()).contains ("Late"), false);

    EXPECT_TRUE (krevo::test::pumpMessagesUntil ([this] { return ! box.isRebuildPending(); }));
    // Late sorts after Init, so it takes the next free id, 5.
    EXPECT_TRUE (describe (box.getMenu()).contains ("Late#5"));
}

TEST_F (PresetFolder, AMenuAnsweredAfterARebuildSelectsWhatItShowed)
{
    // The callback keeps the menu as it was opened and maps an answered id back to that menu's
    // path, so answering 3 still means Basic even though Basic holds id 4 after the rebuild.
    const auto answer = box.makeMenuCallback();   // the menu as opened: Basic is id 3

    touch ("Factory/A 1.zqp");                    // Basic becomes id 4
    box.rebuildMenu (false);

    answer (3);
    EXPECT_EQ (box.getCurrentPresetPath(), pathOf ("Basic.zqp"));
    EXPECT_EQ (box.getCurrentId(), 4);
    EXPECT_EQ (messagesSent(), 1);

    // a preset deleted while its menu was open selects nothing
    const auto staleAnswer = box.makeMenuCallback();
    ASSERT_TRUE (presets.getChildFile ("Init.zqp").deleteFile());
    box.rebuildMenu (false);
    // In the menu captured at the previous call, id 5 was Init; with Init deleted the answer
    // selects nothing, and clearing Basic's path still counts as one change.
    staleAnswer (5);
    EXPECT_EQ (box.getCurrentPresetPath(), "");
    EXPECT_EQ (messagesSent(), 1);

    // A dismissed menu answers 0, which changes nothing and sends no message.
    answer (0);   // dismissed
    EXPECT_EQ (messagesSent(), 0);
}

TEST_F (PresetFolder, OpeningTheFolderRunsTheDesktopHandlerOnly)
{
    krevo::test::FakeXdgOpen fake;
    // Selecting id 2 first lets the test show that opening the folder leaves it current.
    box.selectItem (2);
    ASSERT_EQ (messagesSent(), 1);

    // Both routes, selectItem and a menu answer, hand the presets folder path to the desktop
    // handler, so two calls are logged in total.
    box.selectItem (orvane::ComboboxSubmenu::openPresetsFolderId);
    box.makeMenuCallback() (orvane::ComboboxSubmenu::openPresetsFolderId);

    const auto calls = fake.waitForCalls (2);
    ASSERT_EQ (calls.size(), 2);
    EXPECT_EQ (calls[0], presets.getFullPathName());
    EXPECT_EQ (calls[1], presets.getFullPathName());
    EXPECT_EQ (messagesSent(), 0);
    EXPECT_EQ (box.getCurrentId(), 2);
}

TEST_F (PresetFolder, LinkLoopsAndRepeatedFoldersAreListedOnce)
{
    // Loop holds links to an ancestor, to itself and to Factory, which is already listed; Linked
    // and Outside are the same folder, and Outside also links to itself. Only Linked is listed,
    // with Kit, and Loop ends up empty.
    const auto loop = presets.getChildFile ("Loop");
    ASSERT_TRUE (loop.createDirectory().wasOk());
    ASSERT_TRUE (presets.createSymbolicLink (loop.getChildFile ("Back"), false));                       // an ancestor
    ASSERT_TRUE (loop.createSymbolicLink (loop.getChildFile ("Self"), false));                          // itself
    ASSERT_TRUE (presets.getChildFile ("Factory").createSymbolicLink (loop.getChildFile ("Again"), false));
    ASSERT_TRUE (presets.getChildFile ("Outside").createDirectory().wasOk());
    ASSERT_TRUE (presets.getChildFile ("Outside").createSymbolicLink (presets.getChildFile ("Linked"), false));
    ASSERT_TRUE (presets.getChildFile ("Outside/Kit.zqp").create().wasOk());
    ASSERT_TRUE (presets.getChildFile ("Outside").createSymbolicLink (presets.getChildFile ("Outside/Cycle"), false));

    box.rebuildMenu (false);

    EXPECT_EQ (describe (box.getMenu()),
               juce::String ("Factory>[A 2#1 A 10#2] Linked>[Kit#3] Loop>[] Basic#4 Init#5 ") + openFolder);
}

TEST_F (PresetFolder, DeepTreesStopAtTheDepthCapWithANotice)
{
    auto folder = presets.getChildFile ("Deep");
    // Ten nested levels, each holding one preset: Deep/1.zqp, Deep/Level/2.zqp and so on.
    for (int level = 1; level <= 10; ++level, folder = folder.getChildFile ("Level"))
        ASSERT_TRUE (folder.getChildFile (juce::String (level) + ".zqp").create().wasOk());

    box.rebuildMenu (false);

    const auto text = describe (box.getMenu());
    // Subfolders come first, so the deepest kept preset, 8, takes id 1 and 1.zqp takes 8. Factory
    // then takes 9 and 10, Basic 11 and Init 12, and levels 9 and 10 are cut. The cut adds a
    // disabled notice, id 99998, before the separator.
    EXPECT_TRUE (text.contains ("8#1]")) << text;
    EXPECT_FALSE (text.contains ("9#")) << text;
    EXPECT_TRUE (text.endsWith ("Init#12 More presets were left out#99998! " + juce::String (openFolder))) << text;

    box.selectItem (orvane::ComboboxSubmenu::leftOutNoticeId);
    // Selecting the disabled notice's id sends no message.
    EXPECT_EQ (messagesSent(), 0);
}

TEST (PresetListing, CountsAreCappedAndTheCutIsReported)
{
    const juce::TemporaryFile tree;
    const auto root = tree.getFile();
    for (const auto* path : { "a.zqp", "b.zqp", "c.zqp", "F1/x.zqp", "F2/y.zqp", "F3/z.zqp" })
        ASSERT_TRUE (root.getChildFile (path).create().wasOk());

    // names that are not UTF-8 (unpacked from an archive as they were) are left out
    const auto path = root.getFullPathName().toStdString();
    const krevo::test::ScopedRemoval removal (path);
    ASSERT_TRUE (std::ofstream (path + "/1" + std::string (64, '\x80') + ".zqp") << "<R/>");
    ASSERT_EQ (::mkdir ((path + "/F\xc0\xaf").c_str(), 0700), 0);

    struct Case { const char* name; krevo::PresetListing::Limits limits; int presets; size_t folders; bool cut; };
    // Read from the expected counts, the limits act as depth, presets and folders. Roomy keeps all
    // six presets and three folders, leaving out the two entries whose names are not UTF-8; a
    // folder cap of 2 keeps two folders and five presets; a preset cap of 4 stops at four; depth 0
    // keeps only the root's three presets. Every capped case reports the cut.
    const Case cases[] = { { "Roomy", { 8, 2000, 500 }, 6, 3, false }, { "TwoFolders", { 8, 2000, 2 }, 5, 2, true },
                           { "FourPresets", { 8, 4, 500 }, 4, 3, true }, { "RootOnly", { 0, 2000, 500 }, 3, 0, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto listing = krevo::PresetListing::scan (root, {}, c.limits);
        EXPECT_EQ (listing.getNumPresets(), c.presets);
        EXPECT_EQ (listing.getRoot().subfolders.size(), c.folders);
        EXPECT_EQ (listing.wasCut(), c.cut);
    }
}

TEST (ComboboxSubmenuPaths, NormaliseDropsOnlyALeadingDrive)
{
    // Only an uppercase drive from B to Z with a colon at the very start is dropped, and its
    // backslashes become slashes. A drive letter later in the path, a lowercase one, A:, an empty
    // string and a lone letter are all left unchanged.
    const std::pair<const char*, const char*> cases[] = {
        { "C:\\Presets\\Kit.zqp", "/Presets/Kit.zqp" }, { "Z:/Kit.zqp", "/Kit.zqp" },
        { "/home/me/Kit D: 808.zqp", "/home/me/Kit D: 808.zqp" }, { "/C:/D:/E:", "/C:/D:/E:" },
        { "c:/lower.zqp", "c:/lower.zqp" }, { "A:/floppy.zqp", "A:/floppy.zqp" }, { "", "" }, { "D", "D" } };

    for (const auto& [in, out] : cases)
    {
        SCOPED_TRACE (in);
        juce::String path (in);
        orvane::ComboboxSubmenu::normalisePath (path);
        EXPECT_EQ (path, out);
    }
}

TEST_F (PresetFolder, FindsAPresetWhoseNameHoldsADriveLetter)
{
    // A drive letter inside a file name must not stop the preset from being found by its path.
    touch ("Kit D: 808.zqp");
    box.setPresetName (pathOf ("Kit D: 808.zqp"), false, true);
    EXPECT_EQ (box.getLabelText(), "Kit D: 808");
    EXPECT_EQ (box.getCurrentPresetPath(), pathOf ("Kit D: 808.zqp"));
}

/** Opens menus inside the window, as the product's look-and-feel does, so no desktop window is needed. */
struct MenusInsideTheWindow final : juce::LookAndFeel_V4
{
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options& options) override
    {
        auto* target = options.getTargetComponent();
        // With a target the menu opens inside the target's parent, otherwise inside the parent set
        // in the options.
        return target != nullptr ? target->getParentComponent() : options.getParentComponent();
    }
};

TEST_F (PresetFolder, ABoxDeletedWithItsMenuOpenIgnoresTheAnswer)
{
    MenusInsideTheWindow lookAndFeel;
    juce::Component parent;
    parent.setSize (400, 300);
    auto owned = std::make_unique<orvane::ComboboxSubmenu>();
    owned->setMenuLookAndFeel (&lookAndFeel);
    parent.addAndMakeVisible (*owned);
    owned->setBounds (10, 10, 200, 25);
    const auto answer = owned->makeMenuCallback();

    // The press opens the box's menu as a modal component inside parent, so exactly one modal
    // component exists afterwards.
    owned->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                        0.0f, owned.get(), owned.get(), juce::Time(), {}, juce::Time(), 1, false));
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);

    // The answer arrives after its box is gone, then the open menu is dismissed; pumping until no
    // modal component is left shows it closes without the deleted box.
    owned.reset();
    answer (1);
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (krevo::test::pumpMessagesUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}
} // namespace
