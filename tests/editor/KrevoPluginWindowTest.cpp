/*
 * Exercises the plugin window through the Window fixture's processor and editor: knobs, locks and
 * randomizing, shift-drags that spread to other tracks, solo and mute, loaded state, the step
 * grid, the switches, patterns, preset deletion and settings. Tests act by calling window methods
 * directly or by setting toggle states with synchronous notification. They then let the message
 * loop run with settle or pumpMessagesUntil before asserting. What the host sees is read from the
 * fixture's log of written values and gesture begins and ends, keyed by parameter index.
 */
#include "tests/editor/WindowFixture.h"

#include "skin/SharedData.h"
#include "widgets/LiveModifiers.h"
#include "widgets/LockMessages.h"

#include <cstdlib>

namespace
{
using krevo::test::Window;
// These are positions in the window's knob list, not parameter indexes: position 20 writes
// parameter 25, as the last ShiftDrag row shows.
constexpr int kickPanKnob = 0, kickPitchKnob = 2, kickVolumeKnob = 3, cutoffKnob = 20;

// Running initTopBar and initSequencerPanel a second time must not add knobs or parameter buttons
// beyond the 26 and 1 built with the window.
TEST_F (Window, LaysOutTwentySixKnobsOnceEvenWhenLaidOutAgain)
{
    EXPECT_EQ (window().knobList.size(), 26u);
    window().initTopBar();
    window().initSequencerPanel();
    EXPECT_EQ (window().knobList.size(), 26u);
    EXPECT_EQ (window().parameterButtonList.size(), 1u);
    EXPECT_EQ (knob (kickVolumeKnob).getParameter()->getName (50), "Kick Volume");
    EXPECT_EQ (knob (kickVolumeKnob).getBounds(), juce::Rectangle<int> (43, 339, 102, 78));
}

TEST_F (Window, AutomationMovesAKnobWithinAPeriodButNotWhileHeld)
{
    // the knobs follow at the window's refresh, whenever a loaded machine gets to it
    processor.parameters[2]->setValueNotifyingHost (0.25f);
    // Automation of parameter 2 reaches the kick pitch knob only when the window refreshes, so the
    // check polls instead of reading once.
    EXPECT_TRUE (krevo::test::pumpMessagesUntil ([this] { return knob (kickPitchKnob).getValue() == 0.25; }));

    // With mouseIsDown set, the knob counts as held, so the refresh must leave 0.25 even though
    // the parameter now reads 0.75.
    knob (kickPitchKnob).mouseIsDown = true;
    processor.parameters[2]->setValueNotifyingHost (0.75f);
    settle();
    EXPECT_DOUBLE_EQ (knob (kickPitchKnob).getValue(), 0.25);

    knob (kickPitchKnob).mouseIsDown = false;
    // Once released, the knob catches up; the tolerance allows for rounding between the float
    // parameter and the double knob value.
    EXPECT_TRUE (
        krevo::test::pumpMessagesUntil ([this] { return std::abs (knob (kickPitchKnob).getValue() - 0.75) < 1e-6; }));
}

TEST_F (Window, PlayheadFollowsTheClock)
{
    // Step 31 puts the indicator at x 623; setting -1 afterwards must not move it from there.
    processor.arpeggiator.currentStep = 31;
    EXPECT_TRUE (krevo::test::pumpMessagesUntil ([this] { return window().stepsWindow.indicator.getX() == 623; }));
    processor.arpeggiator.currentStep = -1;
    settle();
    EXPECT_EQ (window().stepsWindow.indicator.getX(), 623);
}

TEST_F (Window, LocksAreRestoredAfterASecondCaseSensitively)
{
    // Names must match case-sensitively: "Kick Volume" locks that knob, while "kick pan" differs
    // in case from "Kick Pan" and locks nothing.
    processor.setLockedParameters ({ "Kick Volume", "kick pan" });
    editor.reset();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    editor = std::make_unique<KrevoProcessorEditor> (processor);
    EXPECT_FALSE (knob (kickVolumeKnob).lockBadge.isVisible());

    // The moment the badge shows, seen however long the machine takes to get there; never before its second.
    ASSERT_TRUE (krevo::test::pumpMessagesUntil ([this] { return knob (kickVolumeKnob).lockBadge.isVisible(); }));
    // The badge may appear only once lockRestoreDelayMs has passed since the editor was built.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, KrevoPluginWindow::lockRestoreDelayMs);
    EXPECT_TRUE (knob (kickVolumeKnob).randomizeLocked);
    EXPECT_FALSE (knob (kickPanKnob).locked);

    const auto before = knob (kickVolumeKnob).getValue();
    // Randomizing must leave the locked knob as it was and give each other knob a whole number of
    // hundredths below 1.0: 0.37 passes, while 0.375 or 1.0 fails.
    window().randomizeKnobs();
    settle();
    EXPECT_EQ (knob (kickVolumeKnob).getValue(), before);
    for (auto* other : window().knobList)
    {
        if (other->randomizeLocked)
            continue;
        const auto hundredths = other->getValue() * 100.0;
        EXPECT_NEAR (hundredths, std::round (hundredths), 1e-6);
        EXPECT_LT (other->getValue(), 1.0);
    }
}

// A refresh run right after randomizeKnobs must not pull the knobs back to the old parameter
// values. Each knob must equal its parameter, and more than 20 of the 26 must have left their
// defaults.
TEST_F (Window, RandomizedKnobsKeepTheirValuesWhenTheRefreshComesFirst)
{
    window().randomizeKnobs();
    window().refreshFromProcessor();   // the refresh timer firing before anything else reaches the message loop
    settle();

    auto moved = 0;
    for (auto* k : window().knobList)
    {
        ASSERT_NE (k->getParameter(), nullptr);
        EXPECT_NEAR (k->getValue(), static_cast<double> (k->getParameter()->getValue()), 1e-6)
            << k->getParameter()->getName (50);
        moved += std::abs (k->getValue() - static_cast<double> (k->getParameter()->getDefaultValue())) > 1e-6 ? 1 : 0;
    }
    EXPECT_GT (moved, 20);
}

// One ShiftDrag row: the knob dragged, whether shift is held when the drag starts and when it
// ends, and the parameter indexes expected in log.values.
struct ShiftCase
{
    const char* name;
    int knobPosition;
    bool shiftAtStart, shiftAtEnd;
    std::vector<int> written;
};

class ShiftDrag : public Window, public ::testing::WithParamInterface<ShiftCase> {};

// Shift at sliderDragStarted decides what the whole drag writes: with it, kick pitch at index 2
// also writes 7, 12, 17 and 22, five apart, and shift pressed or released later changes nothing.
// Each written parameter ends at 0.42, the last value, with exactly one begin and a matching end.
TEST_P (ShiftDrag, WritesTheParametersChosenAtStartWithBalancedGestures)
{
    const auto& c = GetParam();
    auto& k = knob (c.knobPosition);
    {
        // Each override is scoped, so the modifier state can differ between the start and the end
        // of the drag.
        orvane::LiveModifiers::ScopedOverride held (c.shiftAtStart ? juce::ModifierKeys::shiftModifier : 0);
        window().sliderDragStarted (&k);
        k.setValue (0.31, juce::sendNotificationSync);
    }
    {
        orvane::LiveModifiers::ScopedOverride held (c.shiftAtEnd ? juce::ModifierKeys::shiftModifier : 0);
        k.setValue (0.42, juce::sendNotificationSync);
        window().sliderDragEnded (&k);
    }

    std::vector<int> written;
    for (const auto& [index, value] : log.values)
    {
        written.push_back (index);
        EXPECT_NEAR (value, 0.42f, 1e-6f) << index;
    }
    EXPECT_EQ (written, c.written);
    EXPECT_EQ (log.begins, log.ends);
    for (const auto index : c.written)
        EXPECT_EQ (log.begins[index], 1) << index;
}

INSTANTIATE_TEST_SUITE_P (Events, ShiftDrag, ::testing::Values (
    ShiftCase { "Plain", kickPitchKnob, false, false, { 2 } },
    ShiftCase { "ShiftHeld", kickPitchKnob, true, true, { 2, 7, 12, 17, 22 } },
    ShiftCase { "ShiftPressedMidDrag", kickPitchKnob, false, true, { 2 } },
    ShiftCase { "ShiftReleasedMidDrag", kickPitchKnob, true, false, { 2, 7, 12, 17, 22 } },
    ShiftCase { "MasterKnobIgnoresShift", cutoffKnob, true, true, { 25 } }),
    [] (const auto& info) { return std::string (info.param.name); });

// Without sliderDragStarted, a shifted change writes only parameter 2, once, and opens no gesture.
TEST_F (Window, OutsideADragAKnobMovesOnlyItsOwnParameter)
{
    orvane::LiveModifiers::ScopedOverride held (juce::ModifierKeys::shiftModifier);
    knob (kickPitchKnob).setValue (0.6, juce::sendNotificationSync);
    EXPECT_EQ (log.values.size(), 1u);
    EXPECT_EQ (log.values.count (2), 1u);
    EXPECT_TRUE (log.begins.empty());
}

// One SoloMute row: the buttons clicked and the mute state expected on all five tracks afterwards.
struct SoloCase
{
    const char* name;
    std::vector<int> clicks;        // buttons clicked in turn: 0..4 solo of that track, 10..14 mute of track - 10
    std::array<bool, 5> muted;
};

class SoloMute : public Window, public ::testing::WithParamInterface<SoloCase> {};

TEST_P (SoloMute, MutesFollowTheSoloedTracks)
{
    for (const auto click : GetParam().clicks)
    {
        auto& buttons = click < 10 ? window().soloButtons : window().muteButtons;
        auto& button = buttons[static_cast<size_t> (click % 10)];
        // Each click flips the button's current state, so { 1, 1 } solos the snare and then
        // unsolos it.
        button.setToggleState (! button.getToggleState(), juce::sendNotificationSync);
    }

    for (size_t t = 0; t < 5; ++t)
    {
        EXPECT_EQ (processor.trackMuted[t].load(), GetParam().muted[t]) << t;
        EXPECT_EQ (window().muteButtons[t].getToggleState(), GetParam().muted[t]) << t;
    }
}

// Soloing mutes every unsoloed track, and a second solo opens its track too. Clearing the last
// solo unmutes all; muting the only soloed track drops its solo and leaves all five muted.
INSTANTIATE_TEST_SUITE_P (Events, SoloMute, ::testing::Values (
    SoloCase { "SnareSoloed", { 1 }, { true, false, true, true, true } },
    SoloCase { "SnareAndCymbalSoloed", { 1, 4 }, { true, false, true, true, false } },
    SoloCase { "SoloOffUnmutesAll", { 1, 1 }, { false, false, false, false, false } },
    SoloCase { "MutingASoloedTrackDropsItsSolo", { 1, 11 }, { true, true, true, true, true } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (Window, MutingWritesTheMuteParameter)
{
    window().muteButtons[2].setToggleState (true, juce::sendNotificationSync);
    // Mute button 2 writes parameter 14, fully on.
    EXPECT_EQ (processor.parameters[14]->getValue(), 1.0f);
}

TEST_F (Window, LockAllAndUnlockAllRebuildTheList)
{
    // Lock-all stores 27 names, "Kick Pan" first, "Master Gain" at 25 and "Bypass" last, and keeps
    // the text form joined with "|".
    window().actionListenerCallback (orvane::lockAllMessage);
    EXPECT_EQ (processor.lockedParameters.size(), 27);
    EXPECT_EQ (processor.lockedParameters[0], "Kick Pan");
    EXPECT_EQ (processor.lockedParameters[25], "Master Gain");
    EXPECT_EQ (processor.lockedParameters[26], "Bypass");
    EXPECT_EQ (processor.lockedParametersText, processor.lockedParameters.joinIntoString ("|"));
    EXPECT_TRUE (knob (cutoffKnob).lockBadge.isVisible());

    window().actionListenerCallback (orvane::unlockAllMessage);
    // Unlock-all leaves "Bypass" in the text, yet the bypass button's badge must be hidden.
    EXPECT_EQ (processor.lockedParametersText, "Bypass");
    EXPECT_FALSE (knob (cutoffKnob).lockBadge.isVisible());
    EXPECT_FALSE (window().bypassButton.lockBadge.isVisible());
}

TEST_F (Window, ALoadedStateRefreshesBarColumnsAndSteps)
{
    auto state = processor.createStateXml();
    state->setAttribute ("SequencerSteps", 16);
    state->setAttribute ("SnareStep5", 1);
    state->setAttribute ("SnareStep6", 0);
    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (*state, bytes);
    // The state is built from the processor's own XML with 16 steps, snare step 5 on and step 6
    // off, and is loaded through the binary path a host uses.
    processor.setStateInformation (bytes.getData(), static_cast<int> (bytes.getSize()));
    settle();

    EXPECT_EQ (window().stepsWindow.stepCount, 16);
    // Step buttons count from zero, so button 15 is the count of 16 and button 16 must be off; row
    // 1 of the grid is the snare.
    EXPECT_TRUE (window().stepsWindow.numberButtons[15]->getToggleState());
    EXPECT_FALSE (window().stepsWindow.numberButtons[16]->getToggleState());
    EXPECT_EQ (window().sequencerWindow.getVisibleSteps(), 16);
    EXPECT_TRUE (window().sequencerWindow.getStep (1, 5));
    EXPECT_FALSE (window().sequencerWindow.getStep (1, 6));
    EXPECT_FALSE (processor.patternChanged);
}

// A click on one cell must toggle only that step in the processor. It must not copy the grid's
// stale view of other steps back over what the clock wrote.
TEST_F (Window, AGridClickLeavesStepsTheClockRedrew)
{
    processor.arpeggiator.steps[3][9] = ! window().sequencerWindow.getStep (3, 9);   // re-drawn, not yet shown
    const auto clicked = window().sequencerWindow.getStep (0, 1);

    const auto now = juce::Time::getCurrentTime();
    // x = 2 + 20 * 1 + 9 = 31 and y = 122 + 9 = 131 fall 9 pixels inside column 1 of row 0, taking
    // cells 20 pixels wide from x 2 and y 122.
    const juce::Point<float> at (2 + 20 * 1 + 9, 122 + 9);
    auto& grid = window().sequencerWindow;
    grid.mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &grid,
                      &grid, now, at, now, 1, false });
    settle();

    EXPECT_EQ (processor.arpeggiator.steps[0][1].load(), ! clicked);
    // The processor still holds the flipped value, which the grid has not shown.
    EXPECT_NE (processor.arpeggiator.steps[3][9].load(), window().sequencerWindow.getStep (3, 9));
}

TEST_F (Window, TheStepBarMakesTheCountLive)
{
    // Button 11 counts from zero, so it selects 12 steps, which must reach the processor, the
    // arpeggiator and the grid.
    window().stepsWindow.selectStepCount (window().stepsWindow.numberButtons[11].get());
    settle();
    EXPECT_EQ (processor.sequencerSteps.load(), 12);
    EXPECT_EQ (static_cast<int> (processor.arpeggiator.numSteps), 12);
    EXPECT_EQ (window().sequencerWindow.getVisibleSteps(), 12);
}

TEST_F (Window, RunSwitchTurnsTheSequencerOn)
{
    // Power starts off so the check shows that the run switch turns it on; switching off again
    // clears only running.
    processor.sequencerPower = false;
    window().sequencerRunButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (processor.sequencerRunning.load());
    EXPECT_TRUE (processor.sequencerPower.load());

    window().sequencerRunButton.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (processor.sequencerRunning.load());
    EXPECT_TRUE (processor.sequencerPower.load());
}

TEST_F (Window, BypassClickWritesTheParameterInAGesture)
{
    window().bypassButton.setToggleState (true, juce::sendNotificationSync);
    // Bypass is parameter 31; its click writes 1.0 inside one begin and one end.
    EXPECT_EQ (processor.parameters[31]->getValue(), 1.0f);
    EXPECT_EQ (log.begins[31], 1);
    EXPECT_EQ (log.ends[31], 1);
}

// The editor is destroyed with a menu, the notification panel, the delete question and a pending
// skin render all open; answering OK afterwards must not delete the preset.
TEST_F (Window, ClosingWithOpenMenusAndAPendingRenderIsSafe)
{
    editor->addToDesktop (0);
    editor->setVisible (true);
    krevo::test::TemporaryHome home (shared.folder().getChildFile ("home"));   // a wrong OK trashes in here
    const auto preset = presetsFolder().getChildFile ("Open.zqp");
    ASSERT_TRUE (processor.savePreset (preset).wasOk());
    ASSERT_TRUE (processor.loadPreset (preset.getFullPathName()).wasOk());

    window().buttonClicked (&window().tempoMenuButton);
    window().onShowNotifications();
    window().deletePresetButton.onClick();   // its question stays open past the window
    processor.sharedData->updateImages (0.1f, 0.1f, window(), [] {});
    settle (30);
    editor.reset();
    settle (300);
    if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
        juce::ModalComponentManager::getInstance()->getModalComponent (0)->exitModalState (1);   // OK, too late
    settle (100);
    EXPECT_TRUE (preset.existsAsFile());
    // Renders the shared images again with zero arguments, so the 0.1 settings do not carry into
    // later tests.
    processor.sharedData->updateImages (0.0f, 0.0f, {});
}
} // namespace

namespace
{
// Saving a confirmed name writes "Groove 2.ptr" into the patterns folder and hides the name
// dialog.
TEST_F (Window, SavePatternWritesANewPatternAndHidesTheDialog)
{
    window().setPatternNameWindow.setVisible (true);
    window().setPatternNameWindow.setPatternName ("Groove 2");
    window().setPatternNameWindow.saveName();
    settle();

    EXPECT_TRUE (settings.getPatternsFolder().getChildFile ("Groove 2.ptr").existsAsFile());
    EXPECT_FALSE (window().setPatternNameWindow.isVisible());
}

// The save message with no name confirmed first must leave the patterns folder empty.
TEST_F (Window, ANameOutsideThePatternFolderSavesNothing)
{
    window().actionListenerCallback ("SavePatternButtonClicked");   // with no confirmed name
    settle();
    EXPECT_EQ (settings.getPatternsFolder().getNumberOfChildFiles (juce::File::findFiles), 0);
}

} // namespace

namespace
{
// Answers the question box that is showing (OK = 1, Cancel = 0).
bool answerQuestion (int result)
{
    // Waits until a modal component shows, returning false if none does before pumpMessagesUntil
    // gives up. It then ends the first modal with the result and runs messages for a further 100,
    // so the answer's callback completes.
    if (! krevo::test::pumpMessagesUntil (
            [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }))
        return false;
    juce::ModalComponentManager::getInstance()->getModalComponent (0)->exitModalState (result);
    krevo::test::pumpMessagesFor (100);
    return true;
}

TEST_F (Window, DeleteTrashesTheFileNamedWhenAsking)
{
    krevo::test::TemporaryHome home (shared.folder().getChildFile ("home"));
    const auto asked = presetsFolder().getChildFile ("Asked.zqp"), other = presetsFolder().getChildFile ("Other.zqp");
    ASSERT_TRUE (processor.savePreset (asked).wasOk());
    ASSERT_TRUE (processor.savePreset (other).wasOk());
    ASSERT_TRUE (processor.loadPreset (asked.getFullPathName()).wasOk());

    // The question names Asked; Other is loaded while it is open. OK must still trash Asked, into
    // the temporary home's trash, and leave Other.
    window().deletePresetButton.onClick();
    ASSERT_TRUE (processor.loadPreset (other.getFullPathName()).wasOk());   // the choice moves on meanwhile
    ASSERT_TRUE (answerQuestion (1));

    EXPECT_FALSE (asked.exists());
    EXPECT_TRUE (other.existsAsFile());
    EXPECT_TRUE (home.trash.getChildFile ("Asked.zqp").existsAsFile());
}

// Cancelling keeps the file. A preset name outside the presets folder gets a notice instead of a
// question, and OK on that notice trashes nothing.
TEST_F (Window, DeleteCancelledOrWithoutAPresetTrashesNothing)
{
    krevo::test::TemporaryHome home (shared.folder().getChildFile ("home"));
    const auto kept = presetsFolder().getChildFile ("Kept.zqp");
    ASSERT_TRUE (processor.savePreset (kept).wasOk());
    ASSERT_TRUE (processor.loadPreset (kept.getFullPathName()).wasOk());
    window().deletePresetButton.onClick();
    ASSERT_TRUE (answerQuestion (0));
    EXPECT_TRUE (kept.existsAsFile());

    processor.presetName = "/somewhere/else/Outside.zqp";   // from a host project: shown, never deleted
    window().deletePresetButton.onClick();
    ASSERT_TRUE (answerQuestion (1));                       // the "nothing selected" notice
    EXPECT_EQ (home.trash.getNumberOfChildFiles (juce::File::findFiles), 0);
}
} // namespace

namespace
{
using krevo::test::Window;

TEST_F (Window, SettingsUpdatedAppliesSavesAndHides)
{
    // valuesOf takes the processor's current values, so only the snare note and the start note
    // differ.
    auto values = SettingsWindow::valuesOf (processor);
    values.triggerNotes[1] = 40;
    values.startNote = 80;
    window().settingsWindow.showValues (values);
    window().actionListenerCallback ("SettingsUpdated");

    EXPECT_EQ (processor.triggerNotes[1], 40);
    EXPECT_EQ (processor.startNote.load(), 80);
    EXPECT_FALSE (window().settingsWindow.isVisible());
    // Settings are read back with loadProductSettings (true) before checking, and -1 as the
    // default makes a missing key fail.
    settings.loadProductSettings (true);
    EXPECT_EQ (settings.getProductInt ("SnareNote", -1), 40);
    EXPECT_EQ (settings.getProductInt ("StartNote", -1), 80);
}
} // namespace
