// The options, pattern and tempo menus, walked and chosen without showing them.
#include "core/Clipboard.h"
#include "core/UntrustedXml.h"
#include "skin/SharedData.h"
#include "tests/core/UnreadableSettingsFiles.h"
#include "tests/editor/WindowFixture.h"
#include "tests/support/MalformedUtf8.h"

#include <fstream>
#include <string>

namespace
{
using krevo::test::Window;

/** The menu reached from menu through the submenus named by path (empty path: menu itself), or null. */
const juce::PopupMenu* submenu (const juce::PopupMenu& menu, const juce::StringArray& path)
{
    // Walks one level per name; an empty path returns the menu itself, and any name that leads to
    // no submenu returns null.
    const auto* current = &menu;
    for (const auto& name : path)
    {
        const juce::PopupMenu* next = nullptr;
        // The loop does not stop at a match, so if two submenus share a name the last one is
        // taken.
        for (juce::PopupMenu::MenuItemIterator it (*current); it.next();)
            if (it.getItem().text == name && it.getItem().subMenu != nullptr)
                next = it.getItem().subMenu.get();
        if (next == nullptr)
            return nullptr;
        current = next;
    }
    return current;
}

/** The item with this text in the submenu at path, or null. */
const juce::PopupMenu::Item* item (const juce::PopupMenu& menu, const juce::StringArray& path, const juce::String& text)
{
    // A path that leads nowhere gives null, just as missing text does.
    if (const auto* inside = submenu (menu, path))
        for (juce::PopupMenu::MenuItemIterator it (*inside); it.next();)
            if (it.getItem().text == text)
                return &it.getItem();
    return nullptr;
}

/** The texts of the ticked items in the submenu at path. */
juce::StringArray ticked (const juce::PopupMenu& menu, const juce::StringArray& path)
{
    juce::StringArray texts;
    if (const auto* inside = submenu (menu, path))
        for (juce::PopupMenu::MenuItemIterator it (*inside); it.next();)
            if (it.getItem().isTicked)
                texts.add (it.getItem().text);
    return texts;
}

/** Items and submenus in order (separators as "-"). */
juce::StringArray entries (const juce::PopupMenu& menu)
{
    // Submenus count as single entries here; their contents are not walked.
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().isSeparator ? juce::String ("-") : it.getItem().text);
    return texts;
}

bool anyModalShowing()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
}

void closeModals()
{
    // Cancels every modal, then pumps for 50 ms so their dismissal is served before the test goes
    // on.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    krevo::test::pumpMessagesFor (50);
}

class Menus : public Window
{
protected:
    // Rebuilds the options menu on each call, so ticks and enabled states match the processor and
    // settings at that moment, as a menu built at opening would.
    juce::PopupMenu& options()
    {
        window().initMorePopupMenu();
        return window().optionsMenu;
    }

    /** Runs an item's action as a chosen item does: on a later message. */
    void choose (const juce::PopupMenu::Item* chosen)
    {
        // These asserts return only from choose; the calling test goes on after a failure.
        ASSERT_NE (chosen, nullptr);
        ASSERT_TRUE (chosen->action != nullptr);
        // as a menu does: the action runs from the message loop, then what it posted is served
        auto ran = std::make_shared<bool> (false);
        // The action is copied into the posted call, so it runs even if the Item it came from is
        // rebuilt meanwhile; ran records that it finished.
        juce::MessageManager::callAsync ([action = chosen->action, ran] { action(); *ran = true; });
        krevo::test::pumpMessagesUntil ([ran] { return *ran; });
        // Gives what the action itself posted 30 ms to be served, such as saves and dialogs.
        settle (30);
    }

    juce::File writePattern (const juce::String& name, const juce::String& attributes)
    {
        // Patterns are listed from .ptr files in the settings' patterns folder; the folder is
        // created first so the write can succeed on a fresh fixture.
        const auto file = settings.getPatternsFolder().getChildFile (name + ".ptr");
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText ("<Krevo_PATTERN " + attributes + "/>"));
        return file;
    }

    std::unique_ptr<juce::XmlElement> productSettings() { return juce::parseXML (settings.getProductSettingsFile()); }
};

//======================================================================================================================
// Options menu

TEST_F (Menus, OptionsMenuHoldsItsEntriesInOrder)
{
    const juce::StringArray expected { "Settings", "Filter", "-", "Copy / Paste", "-", "Notifications",
                                       "Left-handed mouse", "-", "GPU acceleration (OpenGL)", "Display",
                                       "Window size", "-", "Visit quintelle.com", "About Krevo" };
    // Separators appear as "-", so this also checks where the groups break.
    EXPECT_EQ (entries (options()), expected);
    EXPECT_EQ (entries (*submenu (options(), { "Display" })), (juce::StringArray { "Brightness", "Contrast", "-", "Reset" }));
    EXPECT_EQ (entries (*submenu (options(), { "Display", "Contrast" })).size(), 13);
}

TEST_F (Menus, TicksShowTheValuesAtOpening)
{
    struct Row { float brightness; double scale; const char* brightnessTick; const char* sizeTick; };
    // 0.12 has no brightness item and ticks none, while scales outside the listed sizes tick the
    // nearest end: 0.6 ticks 75% and 1.5 ticks 125%; contrast, never set here, stays at 0%.
    const Row rows[] = { { 0.15f, 0.6, "+15%", "75%" }, { 0.12f, 1.0, nullptr, "100%" },
                         { -0.3f, 1.5, "-30%", "125%" }, { 0.0f, 0.75, "0%", "75%" } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.brightness);
        processor.brightness = row.brightness;
        processor.windowScale = row.scale;
        // Fetched after the values are set, so the ticks show the values as they stand when the
        // menu is built.
        const auto& menu = options();
        EXPECT_EQ (ticked (menu, { "Display", "Brightness" }),
                   row.brightnessTick != nullptr ? juce::StringArray { row.brightnessTick } : juce::StringArray());
        EXPECT_EQ (ticked (menu, { "Window size" }), juce::StringArray { row.sizeTick });
        EXPECT_EQ (ticked (menu, { "Display", "Contrast" }), juce::StringArray { "0%" });
    }
}

TEST_F (Menus, FilterIsTickedOnANewInstanceAndFlipsWhenChosen)
{
    // Each call to options() builds a new menu, so the tick read after the choice reflects the
    // flipped state.
    EXPECT_TRUE (item (options(), {}, "Filter")->isTicked);
    choose (item (options(), {}, "Filter"));
    EXPECT_FALSE (processor.filterEnabled.load());
    EXPECT_FALSE (item (options(), {}, "Filter")->isTicked);
}

TEST_F (Menus, NotificationsItemInvertsTheSwitchAsItIsWhenChosen)
{
    // Missing from the file: on.
    const auto* stale = item (options(), {}, "Notifications");
    EXPECT_TRUE (stale->isTicked);
    // The action is taken from a menu built while the file had no entry; it must invert the value
    // read from the file when it runs, not this stale tick.
    const auto action = stale->action;

    struct Row { const char* fileBefore; int written; };
    // An empty file counts as on, so 0 is written; "0" becomes 1 and "1" becomes 0.
    const Row rows[] = { { "", 0 }, { R"(ZQ-pn1="0")", 1 }, { R"(ZQ-pn1="1")", 0 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.fileBefore);
        writeMakerSettings (row.fileBefore);   // another instance flips it after this menu was built
        // Posted and then served by settle, as a menu runs its chosen item.
        juce::MessageManager::callAsync (action);
        settle (30);
        // Reread from disk, so the check sees what was written rather than a cached value.
        settings.loadMakerSettings (true);
        EXPECT_EQ (settings.getMakerInt ("ZQ-pn1", -1), row.written);
    }
}

TEST_F (Menus, LeftHandedItemReachesEveryControlAndTheFile)
{
    choose (item (options(), {}, "Left-handed mouse"));
    EXPECT_TRUE (processor.leftHandedMouse);
    // Every knob and the bypass button must take the setting, not just the processor.
    for (auto* knob : window().knobList)
        EXPECT_TRUE (knob->leftHandedMouse);
    EXPECT_TRUE (window().bypassButton.leftHandedMouse);
    settings.loadMakerSettings (true);
    EXPECT_EQ (settings.getMakerInt ("ZQ-LHMouse", -1), 1);
    EXPECT_TRUE (item (options(), {}, "Left-handed mouse")->isTicked);
}

TEST_F (Menus, GpuItemFollowsThisWindowsContextAndStoresTheChoice)
{
    // The setting may say on while this window paints without a context (the fallback turned it off here).
    writeMakerSettings (R"(ZQ-AccelerateGUI="1")");
    // The tick follows whether this window has a context, not the stored setting: the setting and
    // the processor say on while the item shows off.
    EXPECT_FALSE (item (options(), {}, "GPU acceleration (OpenGL)")->isTicked);
    EXPECT_TRUE (processor.accelerateGui);

    // Choosing the unticked item requests a context and stores 1; choosing it again drops the
    // request and stores 0.
    choose (item (options(), {}, "GPU acceleration (OpenGL)"));
    EXPECT_TRUE (window().isOpenGLRequested());
    EXPECT_TRUE (item (options(), {}, "GPU acceleration (OpenGL)")->isTicked);
    settings.loadMakerSettings (true);
    EXPECT_EQ (settings.getMakerInt ("ZQ-AccelerateGUI", -1), 1);

    choose (item (options(), {}, "GPU acceleration (OpenGL)"));
    EXPECT_FALSE (window().isOpenGLRequested());
    EXPECT_FALSE (processor.accelerateGui);
    settings.loadMakerSettings (true);
    EXPECT_EQ (settings.getMakerInt ("ZQ-AccelerateGUI", -1), 0);
}

// A settings file the reader refuses keeps its bytes through everything that saves the settings: it is kept
// beside the new file under a name that says why, never written over.
enum class SettingsAction
{
    // A processor is constructed while the bad file is in place, which reads the settings.
    newInstance,
    // An editor is opened and closed on a new processor; closing saves a size not saved yet.
    editorOpenClose,
    // Two options-menu choices that each save settings.
    menuToggles
};

struct UnreadableCase
{
    std::string name;
    // True for the file shared across products, false for this product's own file.
    bool maker;
    SettingsAction action;
    // The bytes to plant, whether the reader accepts them (read) and the word the kept copy's name
    // must carry (keptAs).
    krevo::test::UnreadableSettingsFile file;

    friend void PrintTo (const UnreadableCase& c, std::ostream* out) { *out << c.name; }
};

std::vector<UnreadableCase> unreadableCases()
{
    const std::pair<SettingsAction, const char*> actions[] = { { SettingsAction::newInstance, "NewInstance" },
                                                               { SettingsAction::editorOpenClose, "EditorOpenClose" },
                                                               { SettingsAction::menuToggles, "MenuToggles" } };
    std::vector<UnreadableCase> cases;
    // Every unreadable file of each kind runs under each of the three actions, named like
    // "ProductNewInstance_" followed by the file's own name.
    for (const bool maker : { false, true })
        for (const auto& [action, actionName] : actions)
            for (const auto& f :
                 krevo::test::unreadableSettingsFiles (maker ? "QUINTELLE_GLOBAL_SETTINGS" : "Krevo_GLOBAL_SETTINGS"))
                cases.push_back (
                    { std::string (maker ? "Maker" : "Product") + actionName + "_" + f.name, maker, action, f });
    return cases;
}

class UnreadableSettingsFiles : public Menus, public ::testing::WithParamInterface<UnreadableCase>
{
};

TEST_P (UnreadableSettingsFiles, KeepTheirBytes)
{
    const auto& c = GetParam();
    const auto file = c.maker ? settings.getMakerSettingsFile() : settings.getProductSettingsFile();
    // Planted before any action, over the file the fixture already set up.
    ASSERT_TRUE (file.replaceWithData (c.file.bytes.data(), c.file.bytes.size()));

    switch (c.action)
    {
        case SettingsAction::newInstance:
        {
            KrevoAudioProcessor started;
            // The trigger note reaches 40 only when the bytes were readable and came from the
            // product file; the maker file never sets it.
            EXPECT_EQ (started.triggerNotes[0] == 40, c.file.read && ! c.maker);
            break;
        }
        case SettingsAction::editorOpenClose:
        {
            // opening sizes the editor, and a size not yet saved is saved when it closes
            KrevoAudioProcessor started;
            auto opened = std::make_unique<KrevoProcessorEditor> (started);
            settle (30);
            opened.reset();
            break;
        }
        case SettingsAction::menuToggles:
            choose (item (options(), {}, "Left-handed mouse"));
            choose (item (options(), { "Window size" }, "125%"));
            break;
    }

    const auto holding = krevo::test::filesHolding (file.getParentDirectory(), c.file.bytes);
    // Exactly one file in the folder may hold the planted bytes, so none were lost and none were
    // copied twice.
    ASSERT_EQ (holding.size(), 1);
    // a new instance writes nothing; whatever saved kept the file aside
    const auto keptName = file.getFileName() + "." + c.file.keptAs + "-";
    // Either the untouched settings file itself or a copy named after it, with the case's keptAs
    // word and a dash after it.
    EXPECT_TRUE (holding[0] == file || holding[0].getFileName().startsWith (keptName)) << holding[0].getFileName();
    EXPECT_TRUE (c.action != SettingsAction::newInstance || holding[0] == file);

    if (c.action == SettingsAction::menuToggles)
    {
        // what was saved is readable again, with the toggle in it
        settings.loadMakerSettings (true);
        settings.loadProductSettings (true);
        EXPECT_EQ (settings.getMakerInt ("ZQ-LHMouse", -1), 1);
        // ZQ-pn1 must come back as 0 when the maker file was the bad one, and must be absent when
        // the product file was.
        EXPECT_EQ (settings.getMakerInt ("ZQ-pn1", -1), c.maker ? 0 : -1);
        EXPECT_DOUBLE_EQ (settings.getProductDouble ("WindowSize", 0.0), 1.25);
    }
}

INSTANTIATE_TEST_SUITE_P (BothFiles, UnreadableSettingsFiles, ::testing::ValuesIn (unreadableCases()),
                          [] (const auto& info) { return info.param.name; });

TEST_F (Menus, WindowSizeItemsResizeTheEditorAndWriteTheSizeAtOnce)
{
    struct Row { const char* text; double scale; int width, height; };
    const Row rows[] = { { "75%", 0.75, 684, 504 }, { "125%", 1.25, 1140, 840 }, { "100%", 1.0, 912, 672 } };

    // Starts at 1368 by 1008, twice the 75% size, so each choice must resize from a size none of
    // them gives.
    editor->setSize (1368, 1008);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        // Sizes scale a base of 912 by 672: 75% gives 684 by 504, and 125% gives 1140 by 840.
        choose (item (options(), { "Window size" }, row.text));
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (row.width, row.height));
        EXPECT_EQ (processor.windowScale, row.scale);
        // The editor's own size save is still pending, so the WindowSize read next can only come
        // from the menu's immediate write.
        ASSERT_TRUE (editor->isSavePending());   // so the value below is the menu's own save
        EXPECT_EQ (productSettings()->getDoubleAttribute ("WindowSize"), row.scale);
    }
}

TEST_F (Menus, SettingsItemFillsTheDialogFromTheInstance)
{
    processor.setTriggerNote (1, 49);
    processor.stopNote = 80;
    processor.detectNoteOff = true;
    processor.velocityCurve = 2;
    choose (item (options(), {}, "Settings"));

    auto& dialog = window().settingsWindow;
    EXPECT_TRUE (dialog.isVisible());
    // Trigger note 49 is shown as C#2, and velocity curve 2 shows as the soft curve switch turned
    // on.
    EXPECT_EQ (dialog.getNoteEditor (1).getText(), "C#2");
    EXPECT_EQ (dialog.getNote (SettingsWindow::stopField), 80);
    EXPECT_TRUE (dialog.getSwitch (SettingsWindow::Switch::stopWithNoteOff).getToggleState());
    EXPECT_TRUE (dialog.getSwitch (SettingsWindow::Switch::softCurve).getToggleState());
}

TEST_F (Menus, PasteSaysSoWhenTheClipboardHoldsNoState)
{
    ASSERT_TRUE (krevo::Clipboard().copyText ("just words"));
    const auto before = stateText (processor);
    // Plain text that holds no state: a message must be shown and the state must stay as it was.
    choose (item (options(), { "Copy / Paste" }, "Paste settings"));
    EXPECT_TRUE (anyModalShowing());
    EXPECT_EQ (stateText (processor), before);
    closeModals();

    // Copied from another instance: pasted, the grid follows, nothing is said.
    KrevoAudioProcessor other;
    // A second processor, scrambled with seed 3, supplies a state that differs; after the paste
    // the grid must show its steps without any message.
    scramble (other, 3);
    other.copyStateToClipboard();
    choose (item (options(), { "Copy / Paste" }, "Paste settings"));
    settle (50);
    EXPECT_FALSE (anyModalShowing());
    EXPECT_EQ (stateText (processor), stateText (other));
    EXPECT_EQ (window().sequencerWindow.getStep (2, 7), other.arpeggiator.steps[2][7].load());
}

TEST_F (Menus, AnItemChosenAfterTheEditorClosedDoesNothing)
{
    // The actions are kept beyond their menu and run after the editor is destroyed; filter and
    // scale must keep their starting values.
    const auto filter = item (options(), {}, "Filter")->action;
    const auto size = item (options(), { "Window size" }, "75%")->action;
    editor.reset();
    filter();
    size();
    EXPECT_TRUE (processor.filterEnabled.load());
    EXPECT_EQ (processor.windowScale, 1.0);
}

TEST_F (Menus, ASettingsSaveThatFailsIsShownAndTheValuesStillApply)
{
    choose (item (options(), {}, "Settings"));
    // Changes the dialog's first trigger note to 36 so the apply below has something to show.
    auto values = window().settingsWindow.getValues();
    values.triggerNotes[0] = 36;
    window().settingsWindow.showValues (values);

    // A plain file where the settings folder should be: nothing can be written there.
    const auto folder = settings.getProductSettingsFile().getParentDirectory();
    // The folder is replaced by a plain file of the same name, so any write beneath it fails.
    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_TRUE (folder.create());
    // The message the dialog's save sends: the values must still reach the processor and the
    // dialog must close, with a modal telling of the failed save.
    window().actionListenerCallback ("SettingsUpdated");

    EXPECT_EQ (processor.triggerNotes[0], 36);
    EXPECT_FALSE (window().settingsWindow.isVisible());
    EXPECT_TRUE (anyModalShowing());
    closeModals();
    // Removes the plain file so the fixture can clean up its own folder.
    folder.deleteFile();
}

// Another instance saves after this editor read the files: each choice writes only its own settings into the file
// as it stands, and keeps what it does not know (another product's element, a long value in any script).
TEST_F (Menus, ChoicesKeepWhatAnotherInstanceSavedMeanwhile)
{
    // 3350 copies of a non-ASCII character, a value thousands of bytes long that must survive
    // rewriting unchanged.
    const auto name = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")), 3350);
    const auto productFile = settings.getProductSettingsFile(), makerFile = settings.getMakerSettingsFile();
    const juce::String productText = "<Krevo_GLOBAL_SETTINGS KickNote=\"40\" StartWithKey=\"1\" StartNote=\"60\" "
                                     "WindowSize=\"1.5\" Brightness=\"0.2\" Contrast=\"-0.1\" Name=\""
                                     + name
                                     + "\">"
                                       "<Other licence=\"ABC-123\"/></Krevo_GLOBAL_SETTINGS>";
    // Holds attributes this product never writes and a child element for another product; both
    // must survive every choice.
    const juce::String makerText = "<QUINTELLE_GLOBAL_SETTINGS ZQ-pn1=\"1\" ZQ-LHMouse=\"0\" ZQ-AccelerateGUI=\"0\" "
                                   "Other-Switch=\"7\" Name=\""
                                   + name
                                   + "\"><Product name=\"Other\" "
                                     "licence=\"ABC-123\"/></QUINTELLE_GLOBAL_SETTINGS>";
    const auto productBefore = krevo::UntrustedXml::parse (productText);
    const auto makerBefore = krevo::UntrustedXml::parse (makerText);
    ASSERT_TRUE (productBefore != nullptr && makerBefore != nullptr);

    struct Row
    {
        const char* name;
        juce::StringArray path;
        const char* item;
        juce::StringArray written;
    };
    // Each row lists the attributes its choice may write; every other attribute and the child
    // element must stay as the other instance left them.
    const Row rows[] = {
        { "Filter", {}, "Filter", {} },
        { "Brightness", { "Display", "Brightness" }, "+5%", { "Brightness" } },
        { "Contrast", { "Display", "Contrast" }, "+5%", { "Contrast" } },
        { "Reset", { "Display" }, "Reset", { "Brightness", "Contrast" } },
        { "SettingsDialogSave",
          {},
          "Settings",
          { "KickNote", "SnareNote", "HiHat1Note", "HiHat2Note", "CymbalNote", "StartNote", "StopNote", "StartWithKey",
            "DetectNoteOff", "ArpReset", "Velocity", "Dynamic", "OneShot" } },
        { "Notifications", {}, "Notifications", { "ZQ-pn1" } },
        { "LeftHanded", {}, "Left-handed mouse", { "ZQ-LHMouse" } },
        { "GpuOn", {}, "GPU acceleration (OpenGL)", { "ZQ-AccelerateGUI" } },
        { "GpuOff", {}, "GPU acceleration (OpenGL)", { "ZQ-AccelerateGUI" } },
        { "WindowSize", { "Window size" }, "75%", { "WindowSize" } }, // last: the editor saves its size later too
    };

    // every attribute but the written ones as before, and the elements too
    const auto keptApartFrom =
        [] (const juce::XmlElement& before, const juce::File& file, const juce::StringArray& written)
    {
        juce::String error;
        const auto after = krevo::UntrustedXml::parseFile (file, &error);
        // ASSERT inside the lambda returns only from the lambda, so a missing file fails this
        // row's check without stopping the loop.
        ASSERT_NE (after, nullptr) << error;
        for (int i = 0; i < before.getNumAttributes(); ++i)
        {
            const auto& key = before.getAttributeName (i);
            EXPECT_TRUE (written.contains (key) || after->getStringAttribute (key) == before.getAttributeValue (i))
                << key;
        }
        ASSERT_EQ (after->getNumChildElements(), 1);
        EXPECT_TRUE (after->getChildElement (0)->isEquivalentTo (before.getChildElement (0), false));
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // The item is taken from a menu built before the files are rewritten, so the choice runs
        // against files the editor never read.
        const auto* chosen = item (options(), row.path, row.item);
        ASSERT_TRUE (productFile.replaceWithText (productText));
        ASSERT_TRUE (makerFile.replaceWithText (makerText));

        choose (chosen);
        // The Settings item only opens the dialog; its save button writes the file, and the row
        // waits until the dialog has closed.
        if (juce::String (row.item) == "Settings")
        {
            window().settingsWindow.getSaveButton().triggerClick();
            ASSERT_TRUE (krevo::test::pumpMessagesUntil ([this] { return ! window().settingsWindow.isVisible(); }));
        }

        EXPECT_FALSE (anyModalShowing());
        // With nothing written (the Filter row), the product file must stay byte for byte as it
        // was.
        if (row.written.isEmpty())
        {
            EXPECT_EQ (productFile.loadFileAsString(), productText);
        }

        // juce::StringArray's [] gives an empty string past the end, so the Filter row counts as a
        // product row that writes nothing.
        const auto maker = row.written[0].startsWith ("ZQ-");
        keptApartFrom (*productBefore, productFile, maker ? juce::StringArray() : row.written);
        keptApartFrom (*makerBefore, makerFile, maker ? row.written : juce::StringArray());
    }

    // Brightness and contrast choices start renders; the test waits for the overlay to go and then
    // sets the images back to zero brightness and contrast.
    EXPECT_TRUE (krevo::test::pumpMessagesUntil ([this] { return ! window().loadingOverlay.isVisible(); }));
    processor.sharedData->updateImages (0.0f, 0.0f, {});
}

// A choice whose save fails says so, in the words of the settings dialog's failed save.
TEST_F (Menus, ChoicesWhoseSaveFailsSaySoAsTheSettingsDialogDoes)
{
    // A plain file where the settings folder should be: nothing can be written there, not even by root.
    const auto folder = settings.getProductSettingsFile().getParentDirectory();
    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_TRUE (folder.create());

    // Each choice here saves settings, so each must show the failed-save dialog; the GPU item
    // appears twice so it is turned on and then off again.
    const std::pair<juce::StringArray, const char*> choices[] = {
        { {}, "Notifications" },
        { {}, "Left-handed mouse" },
        { {}, "GPU acceleration (OpenGL)" }, // on, then off again
        { {}, "GPU acceleration (OpenGL)" },
        { { "Display", "Brightness" }, "+10%" },
        { { "Display", "Contrast" }, "-10%" },
        { { "Display" }, "Reset" },
        { { "Window size" }, "125%" },
    };

    for (const auto& [path, text] : choices)
    {
        SCOPED_TRACE (text);
        choose (item (options(), path, text));
        ASSERT_TRUE (anyModalShowing());
        // The modal's name must match the one the settings dialog shows when its save fails.
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getModalComponent (0)->getName(), "Settings not saved");
        closeModals();
    }

    // the filter lives in the host's project: nothing to save, nothing to say
    choose (item (options(), {}, "Filter"));
    EXPECT_FALSE (anyModalShowing());

    EXPECT_TRUE (krevo::test::pumpMessagesUntil ([this] { return ! window().loadingOverlay.isVisible(); }));
    processor.sharedData->updateImages (0.0f, 0.0f, {});
    folder.deleteFile();
}

//======================================================================================================================
// Re-rendering

TEST_F (Menus, QuickChoicesHideTheOverlayOnlyWithTheLastRender)
{
    auto& overlay = window().loadingOverlay;
    // Renders the plain images with zero brightness and contrast, so the copy below is the picture
    // the choices start from.
    processor.sharedData->updateImages (0.0f, 0.0f, {});
    const auto plain = processor.sharedData->getImage (0).createCopy();

    // Three quick choices: each sets an absolute level rather than adding to the last, so the
    // final contrast is 0.3, not 0.6.
    for (const auto* level : { "+10%", "+20%", "+30%" })
        choose (item (options(), { "Display", "Contrast" }, level));
    EXPECT_TRUE (overlay.isVisible());
    // The overlay must stay up with its timer running while later renders are still pending.
    EXPECT_TRUE (overlay.isTimerRunning());

    ASSERT_TRUE (krevo::test::pumpMessagesUntil ([&] { return ! overlay.isVisible(); }));
    EXPECT_FALSE (overlay.isTimerRunning());

    // What the window shows when the overlay goes is the last choice's picture.
    const auto expected = SharedData::applyBrightnessContrast (plain, 0.0f, 0.3f);
    const auto shown = window().background.getImage();
    // Three sample points stand in for the whole image.
    for (const auto point : { juce::Point<int> (100, 100), juce::Point<int> (450, 300), juce::Point<int> (800, 600) })
        EXPECT_EQ (shown.getPixelAt (point.x, point.y).getARGB(), expected.getPixelAt (point.x, point.y).getARGB());
    EXPECT_FLOAT_EQ (static_cast<float> (productSettings()->getDoubleAttribute ("Contrast")), 0.3f);
    processor.sharedData->updateImages (0.0f, 0.0f, {});
}

TEST_F (Menus, ClosingTheEditorDuringARenderIsSafe)
{
    // Starts a render and destroys the editor while the overlay is still showing; the 1500 ms
    // settle lets the render finish with no window to receive it.
    choose (item (options(), { "Display", "Brightness" }, "-10%"));
    EXPECT_TRUE (window().loadingOverlay.isVisible());
    editor.reset();
    settle (1500);
    processor.sharedData->updateImages (0.0f, 0.0f, {});
}

//======================================================================================================================
// Pattern menu

TEST_F (Menus, LoadPatternListsTheFirstFiftyByNameAndLoadsTheChosenOne)
{
    // 60 files, created in an order unlike the names' and with mixed case.
    for (int i = 59; i >= 0; --i)
        writePattern ((i % 2 == 0 ? "beat " : "Beat ") + juce::String (i).paddedLeft ('0', 2),
                      "KickStep" + juce::String (i % 32) + "=\"1\" SequencerSteps=\"32\"");
    // Not a .ptr file, so it must not be listed.
    settings.getPatternsFolder().getChildFile ("notes.txt").replaceWithText ("not a pattern");
    // a name that is not UTF-8 (unpacked from an archive as it was) is left out
    const auto malformed =
        settings.getPatternsFolder().getFullPathName().toStdString() + "/1" + std::string (64, '\x80') + ".ptr";
    const krevo::test::ScopedRemoval removal (malformed);
    ASSERT_TRUE (std::ofstream (malformed) << "<R/>");
    // Built after every file exists, so the list sees all 60 patterns and both other files.
    window().buildPatternMenu();

    const auto& names = window().patternNames;
    ASSERT_EQ (names.size(), 50);
    // Sorted by name regardless of case, so "beat 00" and "Beat 01" sit side by side; only the
    // first 50 are listed.
    EXPECT_EQ (names[0], "beat 00");
    EXPECT_EQ (names[1], "Beat 01");
    EXPECT_EQ (names[49], "Beat 49");
    EXPECT_EQ (entries (*submenu (window().patternMenu, { "Load Pattern" })).size(), 50);

    // Menu id 50 loads the 50th name, "Beat 49", whose only kick step is 49 % 32 = 17; step 0 is
    // off, so the load replaced the grid rather than merging into it.
    window().handlePatternMenuResult (50);
    EXPECT_TRUE (processor.arpeggiator.steps[0][49 % 32].load());
    EXPECT_FALSE (processor.arpeggiator.steps[0][0].load());
}

TEST_F (Menus, ALoadedSixteenStepPatternIsLiveEverywhere)
{
    // Step 20 lies past the 16 steps; CurrentRate 2 with triplets must show the same "1/4T" label
    // that tempo item 104 gives.
    writePattern ("Sixteen", R"(KickStep3="1" SnareStep20="1" SequencerSteps="16" CurrentRate="2" StepperTriplet="1")");
    window().buildPatternMenu();
    ASSERT_EQ (window().patternNames, juce::StringArray { "Sixteen" });
    window().handlePatternMenuResult (1);

    EXPECT_EQ (processor.arpeggiator.numSteps, 16);
    EXPECT_EQ (window().stepsWindow.stepCount, 16);
    EXPECT_EQ (window().sequencerWindow.getVisibleSteps(), 16);
    EXPECT_TRUE (window().sequencerWindow.getStep (0, 3));
    // A step beyond the visible count is kept in the grid, not cleared.
    EXPECT_TRUE (window().sequencerWindow.getStep (1, 20));   // kept in a hidden column
    EXPECT_EQ (window().tempoLabel.getText(), "Tempo: 1/4T");
}

TEST_F (Menus, APatternThatCannotBeLoadedSaysWhyAndChangesNothing)
{
    processor.arpeggiator.steps[4][5] = true;
    const auto before = stateText (processor);
    const auto gone = writePattern ("Gone", R"(KickStep0="1")");
    // Written empty and then truncated mid-attribute, so it cannot be parsed; "Gone" is deleted
    // only after the menu lists it.
    const auto broken = writePattern ("Broken", "");
    broken.replaceWithText ("<Krevo_PATTERN KickStep0=");
    window().buildPatternMenu();
    gone.deleteFile();

    // Ids 1 and 2 take the names in sorted order, "Broken" then "Gone"; each must show a modal and
    // leave state, grid and tempo label as they were.
    for (int id = 1; id <= 2; ++id)
    {
        SCOPED_TRACE (window().patternNames[id - 1]);
        window().handlePatternMenuResult (id);
        EXPECT_TRUE (anyModalShowing());
        closeModals();
        EXPECT_EQ (stateText (processor), before);
        EXPECT_TRUE (window().sequencerWindow.getStep (4, 5));
        EXPECT_EQ (window().tempoLabel.getText(), "Tempo: 1/8");
    }
}

TEST_F (Menus, CopyFromKickPasteToSnareCarriesHiddenColumns)
{
    const auto* paste = item (window().patternMenu, { "Paste To" }, "Snare");
    ASSERT_NE (paste, nullptr);
    // Paste stays disabled until something has been copied.
    EXPECT_FALSE (paste->isEnabled);

    // Nothing copied yet: a paste (however it arrives) leaves the track alone.
    processor.arpeggiator.steps[1][2] = true;
    window().refreshFromProcessor();
    // A paste id sent without a copy, as if from a stale menu, must leave the snare step set
    // above.
    window().handlePatternMenuResult (211);
    EXPECT_TRUE (processor.arpeggiator.steps[1][2].load());

    for (int column = 0; column < 32; ++column)
        processor.arpeggiator.steps[0][column] = column % 3 == 0;
    // Only 8 steps are visible, so the kick pattern's columns 8 to 31 are hidden when it is
    // copied.
    processor.sequencerSteps = 8;
    window().refreshFromProcessor();

    window().handlePatternMenuResult (110);
    EXPECT_TRUE (item (window().patternMenu, { "Paste To" }, "Snare")->isEnabled);
    window().handlePatternMenuResult (211);
    // All 32 columns must reach the snare track in both the processor and the grid, hidden ones
    // too.
    for (int column = 0; column < 32; ++column)
    {
        EXPECT_EQ (processor.arpeggiator.steps[1][column].load(), column % 3 == 0) << column;
        EXPECT_EQ (window().sequencerWindow.getStep (1, column), column % 3 == 0) << column;
    }
}

TEST_F (Menus, SavePatternShowsAnEmptyNameDialogAndRandomChangesEveryRow)
{
    // Set beforehand so the check below shows that id 101 clears the name rather than keeping the
    // last one.
    window().setPatternNameWindow.setPatternName ("old");
    window().handlePatternMenuResult (101);
    EXPECT_TRUE (window().setPatternNameWindow.isVisible());
    EXPECT_TRUE (window().setPatternNameWindow.getNameEditor().isEmpty());

    std::array<std::array<bool, 32>, 5> before {};
    for (int track = 0; track < 5; ++track)
        for (int column = 0; column < 32; ++column)
            before[static_cast<size_t> (track)][static_cast<size_t> (column)] = processor.arpeggiator.steps[track][column];

    // A fixed seed makes the random pattern repeatable, so every row changing is not left to
    // chance.
    window().sequencerWindow.random.setSeed (7);
    window().handlePatternMenuResult (102);
    settle (30);
    for (int track = 0; track < 5; ++track)
    {
        auto changed = 0;
        for (int column = 0; column < 32; ++column)
            changed += processor.arpeggiator.steps[track][column] != before[static_cast<size_t> (track)][static_cast<size_t> (column)];
        // Each of the 5 tracks must change in at least one of its 32 steps.
        EXPECT_GT (changed, 0) << track;
    }
}

//======================================================================================================================
// Tempo menu

TEST_F (Menus, TempoItemsSetRateTripletAndLabel)
{
    struct Row { int id; int rate; bool triplet; const char* label; };
    // Each id sets rate, triplet and label together, and afterwards exactly that id is the one
    // ticked.
    const Row rows[] = { { 100, 0, false, "Tempo: BAR" }, { 102, 1, true, "Tempo: 1/2T" },
                         { 104, 2, true, "Tempo: 1/4T" }, { 107, 4, false, "Tempo: 1/16" },
                         { 110, 5, true, "Tempo: 1/32T" } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        window().menuResultCallback (row.id, window().tempoMenuButton);
        EXPECT_EQ (processor.currentRate.load(), row.rate);
        EXPECT_EQ (processor.stepperTriplet.load(), row.triplet);
        EXPECT_EQ (window().tempoLabel.getText(), row.label);
        juce::StringArray tickedIds;
        for (juce::PopupMenu::MenuItemIterator it (window().tempoMenu); it.next();)
            if (it.getItem().isTicked)
                tickedIds.add (juce::String (it.getItem().itemID));
        EXPECT_EQ (tickedIds, juce::StringArray { juce::String (row.id) });
    }

    // Other ids change nothing but the ticks; a bar in triplets has no item and keeps the label.
    window().menuResultCallback (99, window().tempoMenuButton);
    EXPECT_EQ (processor.currentRate.load(), 5);
    EXPECT_TRUE (ticked (window().tempoMenu, {}).isEmpty());

    // Rate 0 in triplets has no item: the label keeps its last text, "Tempo: 1/32T", and nothing
    // is ticked.
    processor.currentRate = 0;
    processor.stepperTriplet = true;
    window().updateTempoMenu();
    EXPECT_EQ (window().tempoLabel.getText(), "Tempo: 1/32T");
    EXPECT_TRUE (ticked (window().tempoMenu, {}).isEmpty());
}
} // namespace
