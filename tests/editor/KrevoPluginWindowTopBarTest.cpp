// The top bar's preset saving and its notification bell.
#include "tests/editor/WindowFixture.h"
#include "tests/support/MouseEvents.h"

namespace
{
using krevo::test::Window;

juce::AlertWindow* questionShowing()
{
    if (! krevo::test::pumpMessagesUntil (
            [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }, 2000))
        return nullptr;
    return dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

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
        value += 0.1f;
        processor.parameters[0]->setValueNotifyingHost (value); // what a save now writes differs

        window().saveChosenPresetFile (presetsFolder().getChildFile (row.typed));
        auto* question = questionShowing();
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (question->getDescription(), "Overwrite. Are you sure you want to overwrite "
                                                   + existing.getFileNameWithoutExtension() + "?"); // title. message
        question->exitModalState (0); // Cancel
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
        const auto before = bytesOf (written);
        window().saveChosenPresetFile (presetsFolder().getChildFile (row.typed));
        settle (50);
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        EXPECT_NE (bytesOf (written), before);
        EXPECT_EQ (processor.presetName, written.getFullPathName());
    }

    EXPECT_EQ (bytesOf (decoy), decoyBytes);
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
    const auto stateBefore = stateText (processor);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        if (row.entry != nullptr)
        {
            const auto entry = presetsFolder().getChildFile (row.entry);
            ASSERT_TRUE ((row.isFolder ? entry.createDirectory() : entry.create()).wasOk());
        }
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
