#include "editor/KrevoPluginWindow.h"

#include "core/KrevoAudioProcessor.h"
#include "editor/SharedData.h"
#include "widgets/NotificationFactories.h"
#include "widgets/NotificationWords.h"
#include "widgets/PluginNotifications.h"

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

    constexpr int bellX = 809, bellY = 25;
    addAndMakeVisible (notificationAmount);
    notificationAmount.setBounds (bellX + 12, bellY - 3, 11, 16);
    auto* notifications = orvane::getNotifications (processor);
    notificationAmount.count = notifications != nullptr ? notifications->hasNewNotification() : 0;
    notificationAmount.repaint();

    notificationWindow.setTopRightCorner (bellX + 19, bellY + 3);
}

void KrevoPluginWindow::onShowNotifications()
{
    namespace words = orvane::notificationWords;

    notificationWindow.clearNotifications();
    globalSettings.loadMakerSettings (true);
    auto* notifications = orvane::getNotifications (processor);

    if (! globalSettings.getMakerBool (words::switchKey, true))
    {
        notificationWindow.addNotification ("Notifications are off", "Turn them on in the options menu.", "#",
                                            words::placeholderNotificationType);
        notificationWindow.showNotifications (1);
        return;
    }

    const auto items = notifications != nullptr ? notifications->getItems() : std::vector<orvane::NotificationItem>();
    for (const auto& item : items)
        notificationWindow.addNotification (item.title, item.text, item.url, item.type);

    if (items.empty())
        notificationWindow.addNotification ("No notifications", "You are up to date.", "#",
                                            words::placeholderNotificationType);

    notificationWindow.showNotifications (1);

    notificationAmount.setSize (11, 16);
    notificationAmount.count = 0;
    notificationAmount.repaint();
    if (notifications != nullptr)
        notifications->clearNewNotification();
}
