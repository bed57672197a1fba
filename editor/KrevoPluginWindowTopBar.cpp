#include "editor/KrevoPluginWindow.h"

#include "core/KrevoAudioProcessor.h"
#include "editor/SharedData.h"

// The strip along the top of the canvas: logo, preset group, notification bell, options and bypass.

void KrevoPluginWindow::initTopBar()
{
    addAndMakeVisible (background);
    if (processor.sharedData != nullptr)
        background.setImage (processor.sharedData->getImage (0));
    background.setBounds (0, 0, getWidth(), getHeight());
    background.setInterceptsMouseClicks (false, false);

    const auto boxColours = [] (orvane::OrvaneTopBox& box)
    {
        box.fillColour = juce::Colour (0xff232323);
        box.borderColour = juce::Colour (0xff0a0a0b);
        box.lowerEdgeColour = juce::Colour (0xb2333535);
        box.repaint();
    };

    addAndMakeVisible (presetTopBox);
    presetTopBox.setBounds (321, 21, 322, 29);
    boxColours (presetTopBox);

    addAndMakeVisible (presetBox);
    presetBox.setBounds (344, 22, 202, 25);
    presetBox.addChangeListener (this);
    presetBox.setPresetName (processor.presetName, false, true);
    presetBox.setTitle ("Preset Box");
    presetBox.setMenuLookAndFeel (processor.lookAndFeel.get());
    presetBox.setExcludedFolders ({ orvane::GlobalSettings::patternsFolderName });

    addAndMakeVisible (toolsTopBox);
    toolsTopBox.setBounds (804, 21, 92, 29);
    boxColours (toolsTopBox);

    addAndMakeVisible (notificationAmount);
    notificationAmount.setBounds (809 + 12, 25 - 3, 11, 16);
    notificationAmount.repaint();
}
