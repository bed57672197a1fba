// The top bar's preset saving and its notification bell.
#include "tests/editor/WindowFixture.h"
#include "tests/support/MouseEvents.h"

namespace
{
using krevo::test::Window;

// Waits for a modal component, with 2000 passed to pumpMessagesUntil. It returns the first modal
// as an AlertWindow, or null if none shows or it is another kind.
juce::AlertWindow* questionShowing()
{
    if (! krevo::test::pumpMessagesUntil (
            [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }, 2000))
        return nullptr;
    return dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
}

/** The first component of type T below root, depth first, that passes accept. */
template <typename T, typename Accept>
T* findBelow (juce::Component& root, Accept&& accept)
{
    // Checks each child before descending into it, so a match higher up a branch wins over one
    // deeper in the same branch; accept sees the child already cast to T.
    for (auto* child : root.getChildren())
    {
        if (auto* match = dynamic_cast<T*> (child); match != nullptr && accept (*match))
            return match;
        if (auto* match = findBelow<T> (*child, accept))
            return match;
    }
    return nullptr;
}

/** The save dialog's file browser, once the dialog is showing. */
juce::FileBrowserComponent* saveDialogBrowser()
{
    auto* modals = juce::ModalComponentManager::getInstance();
    if (! krevo::test::pumpMessagesUntil ([modals] { return modals->getNumModalComponents() > 0; }))
        return nullptr;
    // The first modal must be the file chooser dialog; anything else yields null.
    auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (modals->getModalComponent (0));
    return dialog != nullptr ? findBelow<juce::FileBrowserComponent> (*dialog, [] (auto&) { return true; }) : nullptr;
}

/** Makes a test folder the working directory, as a host runs in its project's folder. */
struct WorkingDirectory
{
    explicit WorkingDirectory (const juce::File& folder)
    {
        EXPECT_TRUE (folder.createDirectory().wasOk());
        EXPECT_TRUE (folder.setAsCurrentWorkingDirectory());
    }
    ~WorkingDirectory() { previous.setAsCurrentWorkingDirectory(); }
    // Member initializers run before the constructor body, so previous holds the directory in
    // force before the change; the destructor puts it back.
    juce::File previous = juce::File::getCurrentWorkingDirectory();
};

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    // A missing file leaves the block empty, so a save check can compare against the state before
    // the file existed.
    file.loadFileAsData (bytes);
    return bytes;
}

// Each row pairs an existing preset with a typed name that is not that file's exact name but means
// it. The save must ask first; Cancel must leave its bytes and create nothing under the typed
// name, and OK must rewrite it and make it current. The untouched decoy shows that "House v1.2" is
// not read as "House v1" with extension ".2".
TEST_F (Window, SavingAsAnExistingPresetsBareNameAsksBeforeReplacingIt)
{
    struct Row
    {
        const char* existing;
        const char* typed;
    };
    const Row rows[] = {
        { "Kick.zqp", "Kick" }, // the dialog confirmed "Kick", which does not exist; "Kick.zqp" is another file
        { "House v1.2.zqp", "House v1.2" }, // everything after the last dot is part of the name
        { "Snare.zqp", "Snare.ZQP" }, // the extension is written as the presets list finds it
    };
    const auto decoy = presetsFolder().getChildFile ("House v1.zqp");
    ASSERT_TRUE (processor.savePreset (decoy).wasOk());
    const auto decoyBytes = bytesOf (decoy);

    auto value = 0.1f;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.typed);
        const auto existing = presetsFolder().getChildFile (row.existing);
        ASSERT_TRUE (processor.savePreset (existing).wasOk());
        const auto before = bytesOf (existing);
        // value goes 0.2, 0.3, 0.4 across the rows, so each save writes bytes that differ from the
        // previous file.
        value += 0.1f;
        processor.parameters[0]->setValueNotifyingHost (value); // what a save now writes differs

        window().saveChosenPresetFile (presetsFolder().getChildFile (row.typed));
        auto* question = questionShowing();
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (question->getDescription(), "Overwrite. Are you sure you want to overwrite "
                                                   + existing.getFileNameWithoutExtension() + "?"); // title. message
        question->exitModalState (0); // Cancel
        // Settling lets the Cancel answer's callback finish before the bytes are compared.
        settle (100);
        EXPECT_EQ (bytesOf (existing), before);
        EXPECT_FALSE (presetsFolder().getChildFile (row.typed).exists());

        window().saveChosenPresetFile (presetsFolder().getChildFile (row.typed));
        question = questionShowing();
        ASSERT_NE (question, nullptr);
        question->exitModalState (1); // OK
        settle (100);
        EXPECT_NE (bytesOf (existing), before);
        EXPECT_EQ (processor.presetName, existing.getFullPathName());
    }

    EXPECT_EQ (bytesOf (decoy), decoyBytes);
}

struct ChosenName
{
    const char* typed;
    const char* written;
};

// For every row no modal may show, the written file's bytes must change, and the file must become
// the current preset.
TEST_F (Window, SavingAsANewNameOrAConfirmedFileAsksNothing)
{
    ASSERT_TRUE (processor.savePreset (presetsFolder().getChildFile ("Kick.zqp")).wasOk());
    const auto decoy = presetsFolder().getChildFile ("House v1.zqp");
    ASSERT_TRUE (processor.savePreset (decoy).wasOk());
    const auto decoyBytes = bytesOf (decoy);
    processor.parameters[0]->setValueNotifyingHost (0.321f);

    const ChosenName rows[] = {
        { "Snare", "Snare.zqp" }, // nothing there: saved with the extension
        { "Kick.zqp", "Kick.zqp" }, // the dialog itself asked about this very file
        { "House v1.2", "House v1.2.zqp" }, // the name as typed, dot and all; "House v1.zqp" is another preset
        { "Hat.ZQP", "Hat.zqp" }, // nothing there: the extension as the presets list finds it
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.typed);
        const auto written = presetsFolder().getChildFile (row.written);
        // For a file not yet there this is an empty block, so any save makes it differ.
        const auto before = bytesOf (written);
        window().saveChosenPresetFile (presetsFolder().getChildFile (row.typed));
        settle (50);
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        EXPECT_NE (bytesOf (written), before);
        EXPECT_EQ (processor.presetName, written.getFullPathName());
    }

    EXPECT_EQ (bytesOf (decoy), decoyBytes);
}

TEST_F (Window, SavePresetOpensInThePresetsFolderAtTheCurrentPreset)
{
    struct Row
    {
        const char* name;
        const char* current; // the preset file made current, or none: the Init state
        const char* folder; // where the dialog opens, below the presets folder
        const char* offered; // the file name it offers
    };
    const Row rows[] = {
        { "Init", nullptr, "", "" },
        { "APreset", "Kit.zqp", "", "Kit.zqp" },
        { "InASubFolder", "Drums/Kit.zqp", "Drums", "Kit.zqp" },
    };
    // The working directory moves to a separate Session folder, so a dialog opening there rather
    // than in the presets folder is told apart.
    const WorkingDirectory session (shared.folder().getChildFile ("Session"));

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        if (row.current != nullptr)
        {
            const auto preset = presetsFolder().getChildFile (row.current);
            ASSERT_TRUE (processor.savePreset (preset).wasOk());
            window().presetBox.setPresetName (preset.getFullPathName(), false, true);
            // The box must report the file as current before the dialog is opened from it.
            ASSERT_EQ (window().presetBox.getCurrentPresetPath(), preset.getFullPathName());
        }

        window().savePresetButton.triggerClick();
        auto* browser = saveDialogBrowser();
        ASSERT_NE (browser, nullptr);
        const auto folder = presetsFolder().getChildFile (row.folder);
        EXPECT_EQ (browser->getRoot().getFullPathName(), folder.getFullPathName());
        // For Init the offered name is empty, and getChildFile of an empty name is the folder
        // itself.
        EXPECT_EQ (browser->getSelectedFile (0).getFullPathName(), folder.getChildFile (row.offered).getFullPathName());

        juce::ModalComponentManager::getInstance()->getModalComponent (0)->exitModalState (0); // Cancel
        // Waiting until no modal remains keeps the next row's saveDialogBrowser from finding this
        // dialog.
        ASSERT_TRUE (krevo::test::pumpMessagesUntil (
            [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
    }
}

// Typing "MyKit" and pressing the dialog's Save button from Init must write MyKit.zqp into the
// presets folder and show it in the preset box. It must also leave the session folder, the working
// directory, empty.
TEST_F (Window, APresetSavedFromInitLandsInThePresetsFolderAndIsListed)
{
    const auto session = shared.folder().getChildFile ("Session");
    const WorkingDirectory inSession (session);
    ASSERT_EQ (processor.presetName, "Init");

    window().savePresetButton.triggerClick();
    auto* browser = saveDialogBrowser();
    ASSERT_NE (browser, nullptr);
    browser->setFileName ("MyKit");
    auto* dialog = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    auto* save = findBelow<juce::TextButton> (*dialog, [] (auto& b) { return b.getButtonText() == "Save"; });
    ASSERT_NE (save, nullptr);
    save->triggerClick();

    ASSERT_TRUE (krevo::test::pumpMessagesUntil ([this] { return processor.presetName != "Init"; }));
    const auto myKit = presetsFolder().getChildFile ("MyKit.zqp");
    EXPECT_EQ (processor.presetName, myKit.getFullPathName());
    EXPECT_TRUE (myKit.existsAsFile());
    EXPECT_EQ (window().presetBox.getLabelText(), "MyKit");
    EXPECT_EQ (window().presetBox.getCurrentPresetPath(), myKit.getFullPathName());
    EXPECT_EQ (session.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

// With nothing to step through, an arrow has nothing to load and nothing to tell.
TEST_F (Window, PresetArrowsWithNoPresetsDoNothing)
{
    struct Row
    {
        const char* name;
        orvane::OrvaneButton& arrow;
        const char* entry; // what the presets folder holds besides: no preset, or nothing
        bool isFolder;
    };
    const Row rows[] = {
        { "NextInAnEmptyFolder", window().nextPresetButton, nullptr, false },
        { "PreviousInAnEmptyFolder", window().previousPresetButton, nullptr, false },
        { "NextBesideAPatternFile", window().nextPresetButton, "Patterns/Groove.ptr", false },
        { "PreviousBesideAnEmptyFolder", window().previousPresetButton, "Empty", true },
    };
    // The state is taken once, before any row, so every row is compared with the starting state.
    const auto stateBefore = stateText (processor);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        if (row.entry != nullptr)
        {
            const auto entry = presetsFolder().getChildFile (row.entry);
            ASSERT_TRUE ((row.isFolder ? entry.createDirectory() : entry.create()).wasOk());
        }
        // The preset box is rebuilt after the entry is made, so it sees the folder as it now is;
        // clearing log afterwards leaves only the click's events to check.
        window().presetBox.rebuildMenu (false);
        settle();
        log = {};

        row.arrow.triggerClick();
        settle();
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        EXPECT_EQ (window().presetBox.getLabelText(), "Init");
        EXPECT_EQ (processor.presetName, "Init");
        EXPECT_EQ (stateText (processor), stateBefore);
        EXPECT_EQ (log.edits, 0);
        EXPECT_EQ (log.programChanges, 0);
        EXPECT_TRUE (log.values.empty());
    }
}

// A wheel over the bell must not toggle it. Turned while closed, the panel stays closed; turned
// both ways after a click opened it, the panel stays open.
TEST_F (Window, AWheelOverTheBellNeverOpensOrClosesThePanel)
{
    auto& bell = window().notificationsButton;
    const auto turn = [&bell] (float dy)
    {
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = dy;
        bell.mouseWheelMove (krevo::test::mouseEventOn (bell, {}), wheel);
    };

    turn (0.5f);
    settle();
    EXPECT_FALSE (window().notificationWindow.isVisible());
    EXPECT_FALSE (bell.getToggleState());

    bell.setToggleState (true, juce::sendNotificationSync); // a click
    ASSERT_TRUE (krevo::test::pumpMessagesUntil ([this] { return window().notificationWindow.isVisible(); }));
    turn (-0.5f);
    turn (0.5f);
    settle();
    EXPECT_TRUE (window().notificationWindow.isVisible());
    EXPECT_TRUE (bell.getToggleState());
}
} // namespace
