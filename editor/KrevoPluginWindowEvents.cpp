#include "editor/KrevoPluginWindow.h"

#include "core/KrevoAudioProcessor.h"

// The main window's reactions to its controls, the step views, the preset box and the processor.

void KrevoPluginWindow::sliderValueChanged (juce::Slider*)
{
}

void KrevoPluginWindow::sliderDragStarted (juce::Slider*)
{
}

void KrevoPluginWindow::sliderDragEnded (juce::Slider*)
{
}

void KrevoPluginWindow::buttonClicked (juce::Button*)
{
}

void KrevoPluginWindow::actionListenerCallback (const juce::String&)
{
}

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
        for (const auto& [track, step] : sequencerWindow.takeChangedSteps())
            processor.arpeggiator.steps[track][step] = sequencerWindow.getStep (track, step);
        return;
    }

    if (source == &stepsWindow)
    {
        const auto count = stepsWindow.stepCount;
        processor.arpeggiator.numSteps = count;
        processor.sequencerSteps = count;
        sequencerWindow.setNumSteps (count);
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
    const auto result = processor.loadPreset (presetBox.getCurrentPresetPath());
    if (result.failed())
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Preset not loaded",
                                                result.getErrorMessage());
        presetBox.setPresetName (processor.presetName, false, false);
    }

    refreshFromProcessor();
}
