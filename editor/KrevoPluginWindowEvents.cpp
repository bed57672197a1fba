/*
 * Turns the main window's user input into processor state and host parameter changes. A knob drag
 * runs in three steps that share draggedKnob and dragTargets: sliderDragStarted picks the target
 * parameters and opens their gestures, sliderValueChanged writes to those targets, and
 * sliderDragEnded closes the gestures. Edits that are not host parameters are written straight
 * into processor fields and usually reported with reportStateEdit. Change messages from the
 * processor go the other way, through refreshFromProcessor, so the views show the processor's
 * state.
 */
#include "editor/KrevoPluginWindow.h"

#include "core/KrevoAudioProcessor.h"
#include "editor/ActionMessages.h"
#include "widgets/LiveModifiers.h"
#include "widgets/LockMessages.h"

#include <algorithm>

// The main window's reactions to its controls, the step views, the preset box, the dialogs and the processor.

//======================================================================================================================
// Knobs

std::vector<juce::AudioProcessorParameter*> KrevoPluginWindow::parametersFor (const orvane::OrvaneKnob& knob,
                                                                              bool shiftHeld) const
{
    // A knob bound to no parameter drives nothing, even with shift held.
    auto* own = knob.getParameter();
    if (own == nullptr)
        return {};

    // position is the knob's place in knobList and index is its parameter's place in
    // processor.parameters; an entry that is not found gives the container's size.
    const auto position = std::find (knobList.begin(), knobList.end(), &knob) - knobList.begin();
    const auto index = static_cast<int> (std::find (processor.parameters.begin(), processor.parameters.end(), own)
                                         - processor.parameters.begin());
    constexpr auto perTrack = krevo::parametersPerTrack;
    // Shift widens the target only for the first numVoiceKnobs knobs whose parameter lies in the
    // per-track block; in every other case the knob moves its own parameter alone.
    if (! shiftHeld || position >= numVoiceKnobs || index >= perTrack * numTracks)
        return { own };

    // Parameter 5v + k is kind k (volume, pan, pitch, decay, mute) of voice v.
    std::vector<juce::AudioProcessorParameter*> sameKind;
    // Example with five parameters per track: a pitch knob on parameter 7 gives 7 % 5 = 2, so
    // parameters 2, 7, 12 and so on, one per track, are collected. Null slots are skipped, so the
    // list may hold fewer than numTracks entries.
    for (int voice = 0; voice < numTracks; ++voice)
        if (auto* parameter = processor.parameters[static_cast<size_t> (perTrack * voice + index % perTrack)])
            sameKind.push_back (parameter);
    return sameKind;
}

void KrevoPluginWindow::sliderValueChanged (juce::Slider* slider)
{
    auto* knob = dynamic_cast<orvane::OrvaneKnob*> (slider);
    if (knob == nullptr)
        return;

    const auto value = static_cast<float> (knob->getValue());
    // The value goes to every target chosen when the drag began, so a shift-drag keeps moving all
    // voices even if shift is released midway.
    if (knob == draggedKnob)
    {
        for (auto* parameter : dragTargets)
            parameter->setValueNotifyingHost (value);
        return;
    }

    // Outside a drag (the randomizer, the value editor) a knob only ever moves its own parameter.
    if (auto* own = knob->getParameter())
        own->setValueNotifyingHost (value);
}

void KrevoPluginWindow::sliderDragStarted (juce::Slider* slider)
{
    auto* knob = dynamic_cast<orvane::OrvaneKnob*> (slider);
    if (knob == nullptr)
        return;

    // A drag of another knob cannot start before this one ended; close any left open so gestures balance.
    sliderDragEnded (const_cast<orvane::OrvaneKnob*> (draggedKnob));

    // Targets are fixed here, from the shift state when the drag begins, and each one opens its
    // gesture before any value is written.
    draggedKnob = knob;
    dragTargets = parametersFor (*knob, orvane::LiveModifiers::get().isShiftDown());
    for (auto* parameter : dragTargets)
        parameter->beginChangeGesture();
}

void KrevoPluginWindow::sliderDragEnded (juce::Slider* slider)
{
    // Ignores an end from a knob other than the dragged one, and the null passed when no drag is
    // open, so each begin gets exactly one end.
    if (slider == nullptr || slider != draggedKnob)
        return;

    for (auto* parameter : dragTargets)
        parameter->endChangeGesture();

    draggedKnob = nullptr;
    dragTargets.clear();
}

//======================================================================================================================
// Buttons

void KrevoPluginWindow::buttonClicked (juce::Button* button)
{
    // Power and run are plain processor fields, not host parameters, so no gesture is opened for
    // them.
    if (button == &sequencerPowerButton)
    {
        processor.sequencerPower = sequencerPowerButton.getToggleState();
        processor.reportStateEdit();
        return;
    }

    if (button == &sequencerRunButton)
    {
        // Running is not kept in the host state; the power it may switch on is.
        if (processor.startOrStopRun (sequencerRunButton.getToggleState()))
            processor.reportStateEdit();
        return;
    }

    for (int track = 0; track < numTracks; ++track)
    {
        const auto t = static_cast<size_t> (track);

        if (button == &soloButtons[t])
        {
            // Any solo click rebuilds the whole mute picture. While at least one solo is on, every
            // track without solo is muted; with no solo on, every track is unmuted.
            bool anySolo = false;
            for (const auto& solo : soloButtons)
                anySolo = anySolo || solo.getToggleState();

            for (size_t other = 0; other < soloButtons.size(); ++other)
            {
                // Example: with solos on tracks 1 and 3 only, anySolo is true, tracks 1 and 3 get
                // false and all others get true. The flag goes to trackMuted and the mute buttons
                // are set silently, so buttonClicked is not entered again.
                const auto muted = anySolo && ! soloButtons[other].getToggleState();
                processor.trackMuted[other] = muted;
                muteButtons[other].setToggleState (muted, juce::dontSendNotification);
            }
            return;
        }

        if (button == &muteButtons[t])
        {
            // Turning mute on clears that track's solo silently. The mute value itself goes to the
            // track's parameter of kind 4.
            const auto on = muteButtons[t].getToggleState();
            if (on)
                soloButtons[t].setToggleState (false, juce::dontSendNotification);

            // A gesture like every other control the user moves, so a host records it as the user's touch.
            if (auto* mute = processor.parameters[static_cast<size_t> (krevo::parametersPerTrack * track + 4)])
            {
                mute->beginChangeGesture();
                mute->setValueNotifyingHost (on ? 1.0f : 0.0f);
                mute->endChangeGesture();
            }
            return;
        }

        if (button == &randomizeEveryCycleButtons[t])
        {
            processor.arpeggiator.randomizeEveryCycle[track] = randomizeEveryCycleButtons[t].getToggleState();
            processor.reportStateEdit();
            return;
        }

        if (button == &randomizeTrackButtons[t])
        {
            sequencerWindow.randomizeTrack (track);
            return;
        }

        if (button == &clearTrackButtons[t])
        {
            sequencerWindow.clearTrack (track);
            return;
        }
    }

    // A click has no drag to span, so a parameter button sends begin, value (1 or 0) and end as
    // one complete gesture.
    for (auto* parameterButton : parameterButtonList)
    {
        if (button != parameterButton)
            continue;

        if (auto* parameter = parameterButton->getParameter())
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameterButton->getToggleState() ? 1.0f : 0.0f);
            parameter->endChangeGesture();
        }
        return;
    }

    // The menu opens asynchronously; its choice arrives later through showMenuFor's callback.
    if (button == &patternMenuButton)
        showMenuFor (patternMenu, patternMenuButton);
    else if (button == &tempoMenuButton)
        showMenuFor (tempoMenu, tempoMenuButton);
}

//======================================================================================================================
// Action messages

void KrevoPluginWindow::setAllLocks (bool lock)
{
    // Knobs not marked lockable are left as they are; a lockable knob gets both lock flags and its
    // badge set to the same value.
    for (auto* knob : knobList)
    {
        if (! knob->lockable)
            continue;

        knob->locked = lock;
        knob->randomizeLocked = lock;
        knob->lockBadge.setVisible (lock);
    }

    for (auto* button : parameterButtonList)
    {
        if (button->lockable)
        {
            button->locked = lock;
            button->lockBadge.setVisible (lock);
        }
        else
        {
            button->locked = true;   // a button without the lock feature is always counted as locked
        }
    }
}

// Stores the lock set by parameter name, cut to 50 characters, and reports it as a state edit.
// After setAllLocks, buttons without the lock feature are listed whether the call locked or
// unlocked.
void KrevoPluginWindow::storeLockedParameters()
{
    juce::StringArray names;
    for (auto* knob : knobList)
        if (knob->getParameter() != nullptr && knob->locked)
            names.add (knob->getParameter()->getName (50));

    for (auto* button : parameterButtonList)
        if (button->getParameter() != nullptr && button->locked)
            names.add (button->getParameter()->getName (50));

    processor.setLockedParameters (names);
    processor.reportStateEdit();
}

// Each of the three lock messages rewrites the stored lock list; lock-all and unlock-all first set
// every flag.
void KrevoPluginWindow::actionListenerCallback (const juce::String& message)
{
    if (message == orvane::lockUpdateMessage)
    {
        storeLockedParameters();
    }
    else if (message == orvane::lockAllMessage)
    {
        setAllLocks (true);
        storeLockedParameters();
    }
    else if (message == orvane::unlockAllMessage)
    {
        setAllLocks (false);
        storeLockedParameters();
    }

    if (message == krevo::actionMessages::savePatternButtonClicked)
        savePatternNamed (setPatternNameWindow.getPatternName());

    if (message == krevo::actionMessages::settingsUpdated)
    {
        // The values reach the processor before the dialog hides. Only the note mapping is written
        // to the settings file, and a failed write raises a warning.
        SettingsWindow::applyValues (settingsWindow.getValues(), processor);
        settingsWindow.setVisible (false);

        // The dialog's own hint goes with the dialog: a file that was not written must not pass for saved.
        if (! saveGlobalSettings (processor, { ProductSettings::noteMapping }))
            warnSettingsNotSaved();
    }
}

void KrevoPluginWindow::savePatternNamed (const juce::String& name)
{
    // save takes the window as an argument instead of capturing this, so the deferred overwrite
    // callback can pass the window it has just checked.
    const auto save = [] (KrevoPluginWindow& window, const juce::File& file)
    {
        const auto result = window.processor.savePattern (file);
        if (result.failed())
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, TRANS ("Pattern not saved"),
                                                    result.getErrorMessage());
    };

    // Only a plain name inside the pattern folder; the dialog refuses others, a name from elsewhere is refused here.
    if (const auto file = globalSettings.getPatternFile (name))
    {
        // For an existing file the question is asked asynchronously, and nothing is written until
        // the user confirms.
        if (file->exists())
        {
            // The window may close while the box is open, and the SafePointer then drops the save.
            // The target is copied, so the callback needs nothing from this frame.
            juce::Component::SafePointer<KrevoPluginWindow> window (this);
            const auto target = *file;
            juce::NativeMessageBox::showOkCancelBox (
                juce::MessageBoxIconType::QuestionIcon, TRANS ("Overwrite"),
                TRANS ("Are you sure you want to overwrite ") + name + "?", nullptr,
                juce::ModalCallbackFunction::create ([window, target, save] (int result)
                {
                    // A result of 0 is the box's Cancel choice.
                    if (result != 0 && window != nullptr)
                        save (*window, target);
                }));
        }
        else
        {
            save (*this, *file);
        }
    }

    // Runs at once, even while the overwrite question is still open or when the name was refused,
    // so the name dialog always closes here.
    buildPatternMenu();
    setPatternNameWindow.setVisible (false);
}

//======================================================================================================================
// Change messages

void KrevoPluginWindow::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &presetBox)
    {
        loadPresetFromBox();
        return;
    }

    if (source == &sequencerWindow)
    {
        // Only the steps the user touched: the rest may have been re-drawn by the clock since the grid last
        // showed them.
        auto touched = false;
        // takeChangedSteps hands over only the user's edits. Those cells alone are copied into the
        // arpeggiator, and an edit is reported only if at least one cell changed.
        for (const auto& [track, step] : sequencerWindow.takeChangedSteps())
        {
            processor.arpeggiator.steps[track][step] = sequencerWindow.getStep (track, step);
            touched = true;
        }

        if (touched)
            processor.reportStateEdit();
        return;
    }

    if (source == &stepsWindow)
    {
        const auto count = stepsWindow.stepCount;
        // The arpeggiator and the stored sequencerSteps get the same count, and the grid then
        // shows that many columns.
        processor.arpeggiator.numSteps = count;
        processor.sequencerSteps = count;
        sequencerWindow.setNumSteps (count);
        processor.reportStateEdit();
        return;
    }

    if (source == &processor)
    {
        // A state load, a paste or the clock's re-draw: show all of it, telling nobody.
        processor.patternChanged = false;
        refreshFromProcessor();
    }
}

void KrevoPluginWindow::loadPresetFromBox()
{
    // On failure the box still shows the name the user picked, so it is set back to the
    // processor's current preset name. A successful load is reported as a state edit, and the
    // views refresh in both cases.
    const auto result = processor.loadPreset (presetBox.getCurrentPresetPath());
    if (result.failed())
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Preset not loaded",
                                                result.getErrorMessage());
        presetBox.setPresetName (processor.presetName, false, false);
    }
    else
    {
        processor.reportStateEdit();
    }

    refreshFromProcessor();
}
