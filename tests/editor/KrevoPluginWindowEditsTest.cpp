// The musician's edits of state the host keeps that is no parameter, each told to the host as an edit, and the
// editor's preset loads, told as a request to read every value again without any gesture.
#include "tests/editor/WindowFixture.h"
#include "widgets/LockMessages.h"

#include <functional>

namespace
{
using krevo::test::Window;

struct EditCase
{
    // Used as the test's suffix through the lambda at the end of the instantiation, and printed by
    // PrintTo in place of the whole struct.
    const char* name;
    // Makes the change under test, acting on the window, the processor or both, so one case can
    // set processor state before touching a control.
    std::function<void (KrevoPluginWindow&, KrevoAudioProcessor&)> act;
    // True when the host must see at least one edit from act; false when it must see none.
    bool edits;
};

void PrintTo (const EditCase& c, std::ostream* os)
{
    *os << c.name;
}

// Parameterised over EditCase, so every row below runs the same test body on a fresh fixture.
class WindowEdits : public Window, public ::testing::WithParamInterface<EditCase>
{
};

TEST_P (WindowEdits, AreToldToTheHostAsEditsWithoutGestures)
{
    // Lets anything the window posts while opening finish first, so the count reset on the next
    // line starts from quiet.
    settle();
    log.edits = 0;
    GetParam().act (window(), processor);

    // Edits can arrive on a later message, so a wanted edit is waited for; an unwanted one is
    // ruled out only after everything posted has been served.
    if (GetParam().edits)
        EXPECT_TRUE (krevo::test::pumpMessagesUntil ([this] { return log.edits >= 1; }));
    else
    {
        settle();
        EXPECT_EQ (log.edits, 0);
    }

    // In every case, wanted edit or not, the log must hold no begins and no values, so state that
    // is no parameter never reaches the host as a gesture or a parameter change.
    EXPECT_TRUE (log.begins.empty());
    EXPECT_TRUE (log.values.empty());
}

// Synchronous notification, so setToggleState runs the button's listeners before the call returns,
// as a click would.
constexpr auto sync = juce::sendNotificationSync;

/** Loads, as a host does, a state with another step, sequencer switch and Snare Volume; the window shows it. */
void loadChangedHostState (KrevoAudioProcessor& processor)
{
    // Each of the three values is flipped or set, saved, then put back or set otherwise, so the
    // saved state differs from the current one in all three and the load has something to show.
    processor.arpeggiator.steps[0][1] = ! processor.arpeggiator.steps[0][1].load();
    processor.sequencerPower = ! processor.sequencerPower.load();
    processor.parameters[5]->setValue (0.3f);
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    processor.arpeggiator.steps[0][1] = ! processor.arpeggiator.steps[0][1].load();
    processor.sequencerPower = ! processor.sequencerPower.load();
    processor.parameters[5]->setValue (1.0f);
    // The host is the one loading here, so the case built on this helper expects no edit to be
    // reported back.
    EXPECT_TRUE (processor.loadStateChecked (state.getData(), state.getSize()));
}

INSTANTIATE_TEST_SUITE_P (
    Window, WindowEdits,
    ::testing::Values (
        EditCase { "SequencerPower", [] (auto& w, auto&) { w.sequencerPowerButton.setToggleState (false, sync); },
                   true },
        EditCase { "RunSwitchingThePowerOn",
                   [] (auto& w, auto& p)
                   {
                       // Differs from RunWithThePowerOn only in this line: pressing Run with the
                       // power off must be reported as an edit, and pressing it with the power
                       // left as the fixture set it must not.
                       p.sequencerPower = false;
                       w.sequencerRunButton.setToggleState (true, sync);
                   },
                   true },
        EditCase { "RunWithThePowerOn", [] (auto& w, auto&) { w.sequencerRunButton.setToggleState (true, sync); },
                   false },
        EditCase { "RandomizeEveryCycle",
                   [] (auto& w, auto&) { w.randomizeEveryCycleButtons[2].setToggleState (true, sync); }, true },
        EditCase { "RandomizeTrack", [] (auto& w, auto&) { w.randomizeTrackButtons[1].triggerClick(); }, true },
        EditCase { "ClearTrack", [] (auto& w, auto&) { w.clearTrackButtons[0].triggerClick(); }, true },
        EditCase { "StepCount",
                   [] (auto& w, auto&)
                   {
                       // Sets the shown count and then sends the change message the steps window's
                       // listener reacts to, as a change made in that window would.
                       w.stepsWindow.showStepCount (12);
                       w.stepsWindow.sendChangeMessage();
                   },
                   true },
        EditCase { "Rate", [] (auto& w, auto&) { w.handleTempoMenuResult (101); }, true },
        EditCase { "RandomPattern", [] (auto& w, auto&) { w.handlePatternMenuResult (102); }, true },
        EditCase { "PasteToATrack",
                   [] (auto& w, auto&)
                   {
                       // 110 alone (CopyFromATrackOnly) must report no edit; only the paste that
                       // follows it changes state.
                       w.handlePatternMenuResult (110);
                       w.handlePatternMenuResult (213);
                   },
                   true },
        EditCase { "CopyFromATrackOnly", [] (auto& w, auto&) { w.handlePatternMenuResult (110); }, false },
        EditCase { "Filter", [] (auto& w, auto&) { w.onToggleFilter(); }, true },
        EditCase { "LockAll", [] (auto& w, auto&) { w.actionListenerCallback (orvane::lockAllMessage); }, true },
        EditCase { "PasteSettings",
                   [] (auto& w, auto&)
                   {
                       // Copying alone must report no edit (CopySettingsOnly); the paste of what
                       // was just copied must report one.
                       w.onCopyToClipboard();
                       w.onPasteFromClipboard();
                   },
                   true },
        EditCase { "CopySettingsOnly", [] (auto& w, auto&) { w.onCopyToClipboard(); }, false },
        EditCase { "HostStateLoadWhileOpen", [] (auto&, auto& p) { loadChangedHostState (p); }, false }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (Window, APresetChosenInTheBoxIsAnEditAndOneRequestToReadTheValues)
{
    // Saved at 0.3 and then put back to 1.0, so selecting the preset visibly changes parameter 5
    // from 1.0 back to 0.3.
    processor.parameters[5]->setValueNotifyingHost (0.3f);
    ASSERT_TRUE (processor.savePreset (presetsFolder().getChildFile ("Quiet Snare.zqp")).wasOk());
    processor.parameters[5]->setValueNotifyingHost (1.0f);
    // Rebuilds the box's list so it holds the file just saved; the log is cleared only after
    // settling so the rebuild's own messages are not counted.
    window().presetBox.rebuildMenu (false);
    settle();
    log = {};

    window().presetBox.selectNext();
    settle();
    EXPECT_FLOAT_EQ (processor.parameters[5]->getValue(), 0.3f);
    // Exactly one program change asks the host to read every value again; the edits count may be
    // higher, but still nothing may arrive as a gesture or a value.
    EXPECT_EQ (log.programChanges, 1);
    EXPECT_GE (log.edits, 1);
    EXPECT_TRUE (log.begins.empty());
    EXPECT_TRUE (log.values.empty());
}

TEST_F (Window, SavingAPresetIsAnEditOfThePresetName)
{
    // Only edits from the save are counted; the path stored in presetName must be the file's full
    // path.
    log.edits = 0;
    window().saveChosenPresetFile (presetsFolder().getChildFile ("New.zqp"));
    settle();
    EXPECT_EQ (processor.presetName, presetsFolder().getChildFile ("New.zqp").getFullPathName());
    EXPECT_GE (log.edits, 1);
}
} // namespace
