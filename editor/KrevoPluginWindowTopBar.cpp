/*
 * Builds the top strip of the main window and handles what its controls do. initTopBar places
 * every control at fixed canvas coordinates and connects each button to a handler here. The
 * handlers open asynchronous menus, file choosers and message boxes. Their callbacks hold a
 * SafePointer, so nothing runs on a window that has closed. A preset save runs from onSavePreset
 * through the chooser to onSavePresetFileChosen, saveChosenPresetFile and savePresetFile, which
 * updates both the preset box and the processor's stored name. The bell's badge is set during
 * layout and cleared once the notification panel has been shown.
 */
#include "editor/KrevoPluginWindow.h"

#include "core/KrevoAudioProcessor.h"
#include "skin/SharedData.h"
#include "resources/Resources.h"
#include "widgets/NotificationFactories.h"
#include "widgets/NotificationWords.h"
#include "widgets/OpenExternally.h"
#include "widgets/PluginNotifications.h"

// The strip along the top of the canvas: logo, preset group, notification bell, options and bypass.

namespace
{
constexpr auto presetFileExtension = orvane::GlobalSettings::presetFileExtension;
constexpr auto presetFilePatterns = orvane::GlobalSettings::presetFileWildcard;
constexpr const char* presetPathMarker = "/factory/";   // presets shipped with the product are not saved over
constexpr const char* presetSaveSegment = "/";
constexpr int bypassParameter = krevo::ParameterIndex::bypass;

// One row of the links menu: its label, the embedded SVG bytes and their size, and the address
// opened when it is picked.
struct Link
{
    const char* text;
    const char* svg;
    int svgSize;
    const char* address;
};

std::unique_ptr<juce::Drawable> linkIcon (const char* svg, int size)
{
    auto icon = juce::Drawable::createFromImageData (svg, static_cast<size_t> (size));
    // Only a parsed icon is recoloured: pure black parts become a dark grey, and a null icon is
    // returned as it is.
    if (icon != nullptr)
        icon->replaceColour (juce::Colour (0xff000000), juce::Colour (0xff202020));
    return icon;
}

/** The preset file for the name the save dialog returned: the name as typed plus the extension, which is not
    doubled when the name already ends in it in any case ("House.ZQP" gives "House.zqp"). */
juce::File presetFileFor (const juce::File& chosen)
{
    // Not withFileExtension: that would take "House v1.2" for "House v1" with an extension of ".2". The
    // extension is written in lower case because the presets list finds files by it, case-sensitively here.
    const juce::String extension (presetFileExtension);
    const auto name = chosen.getFileName();
    // A name without the extension keeps all of its characters: "House v1.2" gets the extension
    // appended after the ".2".
    const auto stem = name.endsWithIgnoreCase (extension) ? name.dropLastCharacters (extension.length()) : name;
    // The preset stays in the folder the dialog returned; only the file name can change.
    return chosen.getSiblingFile (stem + extension);
}
} // namespace

void KrevoPluginWindow::initTopBar()
{
    // Emptied first because this layout fills the lists itself (bypassButton is pushed below), so
    // running it again does not list a control twice.
    knobList.clear();
    knobList.shrink_to_fit();
    parameterButtonList.clear();
    parameterButtonList.shrink_to_fit();

    addAndMakeVisible (background);
    // Without shared data the background keeps whatever image it already had.
    if (processor.sharedData != nullptr)
        background.setImage (processor.sharedData->getImage (0));
    background.setBounds (0, 0, getWidth(), getHeight());
    // The image takes no clicks, so clicks on empty canvas go to the window beneath it.
    background.setInterceptsMouseClicks (false, false);

    addAndMakeVisible (logoButton);
    logoButton.setBounds (28, 25, 230, 46);
    logoButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    logoButton.onClick = [this] { onShowLinksMenu(); };

    // Shared styling for both top boxes; the repaint shows new colours when the layout runs again.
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

    // Sets up one two-frame image button from two buttonImages entries; it takes half the normal
    // image's width and height, and its click runs onClick.
    const auto imageButton = [this] (orvane::OrvaneButton& button, int normalEntry, int downEntry, int x, int y,
                                     const char* title, std::function<void()> onClick)
    {
        addAndMakeVisible (button);
        const auto& normal = buttonImages[static_cast<size_t> (normalEntry)];
        button.setupWithoutParameter (normal, buttonImages[static_cast<size_t> (downEntry)], x, y, nullptr);
        button.addListener (this);   // a listener is registered once, however often the layout runs
        button.frameCount = 2;
        button.setSize (normal.getWidth() / 2, normal.getHeight() / 2);
        button.setTitle (title);
        button.onClick = std::move (onClick);
    };

    // Previous and next share an x and are stacked, at y 22 and 36.
    imageButton (previousPresetButton, 3, 2, 323, 22, "Prev Preset", [this] { presetBox.selectPrevious(); });
    imageButton (nextPresetButton, 5, 4, 323, 36, "Next Preset", [this] { presetBox.selectNext(); });

    addAndMakeVisible (presetBox);
    // The box starts at the right edge of the next button, so it follows that button's image
    // width.
    const auto boxX = nextPresetButton.getRight();
    presetBox.setBounds (boxX, 22, 202, 25);
    // Changes in the box are reported to this window as change messages.
    presetBox.addChangeListener (this);
    // the folder scan leaving out the pattern files is the one the current preset is looked up in
    presetBox.setExcludedFolders ({ orvane::GlobalSettings::patternsFolderName });
    // The box starts on the name the processor holds, so it shows the state the processor has.
    presetBox.setPresetName (processor.presetName, false, false);
    presetBox.setTitle ("Preset Box");
    presetBox.setMenuLookAndFeel (processor.lookAndFeel.get());

    const auto boxRight = presetBox.getRight();
    // Save, delete and the randomizer sit 32 px apart, starting 1 px right of the box.
    imageButton (savePresetButton, 7, 6, boxRight + 1, 22, "Save Preset", [this] { onSavePreset(); });
    imageButton (deletePresetButton, 9, 8, boxRight + 33, 22, "Delete Preset", [this] { onDeletePreset(); });
    imageButton (randomizeButton, 11, 10, boxRight + 65, 22, "Randomizer", [this] { randomizeKnobs(); });

    addAndMakeVisible (toolsTopBox);
    toolsTopBox.setBounds (804, 21, 92, 29);
    boxColours (toolsTopBox);

    // The bell's position also places the badge and the notification panel.
    constexpr int bellX = 809, bellY = 25;
    imageButton (notificationsButton, 13, 12, bellX, bellY, "Notifications", [this] { onShowNotifications(); });
    notificationsButton.setClickingTogglesState (true);
    notificationsButton.wheelSwitches = false; // its state shows the panel; only a click opens it

    addAndMakeVisible (notificationAmount);
    notificationAmount.setBounds (bellX + 12, bellY - 3, 11, 16);
    auto* notifications = orvane::getNotifications (processor);
    // The badge shows 0 when the processor has no notifications object.
    notificationAmount.count = notifications != nullptr ? notifications->hasNewNotification() : 0;
    notificationAmount.repaint();

    // The panel hangs from a corner 19 px right of and 3 px below the bell's origin.
    notificationWindow.setTopRightCorner (bellX + 19, bellY + 3);

    imageButton (optionsButton, 15, 14, 839, 25, "Options", [this] { onShowOptionsMenu(); });

    // Normal is the lit picture: the switch looks on while the instrument is not bypassed.
    parameterButtonList.push_back (&bypassButton);
    addAndMakeVisible (bypassButton);
    bypassButton.frameCount = 2;
    // The switch is bound to the processor's bypass parameter, with image entries 16 and 17 as its
    // two pictures.
    bypassButton.setup (processor.parameters[bypassParameter], buttonImages[16], buttonImages[17], 869, 25);
    bypassButton.addListeners (this, nullptr);
    // The user cannot lock the bypass switch, and its lock badge stays hidden.
    bypassButton.lockable = false;
    bypassButton.locked = true;
    bypassButton.lockBadge.setVisible (false);
    bypassButton.setSize (buttonImages[16].getWidth() / 2, buttonImages[16].getHeight() / 2);
    bypassButton.setTitle ("Bypass");

    const Link links[] = {
        { "www.quintelle.com", BinaryData::quintellelogo_svg, BinaryData::quintellelogo_svgSize, "https://www.quintelle.com" },
        { "Join our Discord server", BinaryData::discord_svg, BinaryData::discord_svgSize, "https://discord.gg/quintelle" },
        { "Follow us on Instagram", BinaryData::instagram_svg, BinaryData::instagram_svgSize, "https://www.instagram.com/quintelle" },
        { "Follow us on Twitter", BinaryData::twitter_svg, BinaryData::twitter_svgSize, "https://twitter.com/quintelle" },
        { "Follow us on Facebook", BinaryData::facebook_svg, BinaryData::facebook_svgSize, "https://www.facebook.com/quintelle" },
        { "Watch us on Youtube", BinaryData::youtube_svg, BinaryData::youtube_svgSize, "https://www.youtube.com/@quintelle" },
    };

    // Cleared so that running the layout again does not add a second set of links.
    linksMenu.clear();
    for (const auto& link : links)
    {
        juce::PopupMenu::Item item (link.text);
        item.setImage (linkIcon (link.svg, link.svgSize));
        // A copy of the address that the action owns, since the action outlives this array.
        const juce::String address (link.address);
        // Whether the address opened is ignored; a failure shows nothing.
        item.setAction ([address] { [[maybe_unused]] const auto opened = orvane::openExternally (address); });
        linksMenu.addItem (std::move (item));
        // Only the first entry is followed by a separator, found by address rather than by text.
        if (&link == &links[0])
            linksMenu.addSeparator();
    }
}

void KrevoPluginWindow::onShowLinksMenu()
{
    // Opens without blocking, anchored to the logo, with 24 px rows.
    linksMenu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&logoButton).withStandardItemHeight (24));
}

void KrevoPluginWindow::onShowOptionsMenu()
{
    // initMorePopupMenu runs before each showing of the options menu.
    initMorePopupMenu();
    // The look-and-feel's own item and separator heights.
    optionsMenu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&optionsButton));
}

//======================================================================================================================
// Presets

void KrevoPluginWindow::onSavePreset()
{
    const auto currentPath = presetBox.getCurrentPresetPath();
    // A relative path gives an empty File rather than one relative to the working folder.
    const juce::File current (juce::File::isAbsolutePath (currentPath) ? juce::File (currentPath) : juce::File());
    const auto fileName = currentPath.isNotEmpty() ? current.getFileName() : juce::String();

    // Starts from the same file name in the user presets folder. For example, a preset at
    // ".../factory/Bass" gives presets folder + "/Bass". If that file does not exist, the dialog
    // opens on the factory file itself.
    auto candidate = juce::File (globalSettings.getPresetsFolder().getFullPathName() + presetSaveSegment + fileName);
    // An existing preset outside any "/factory/" path is offered as itself, so it can be saved
    // over where it is.
    if (currentPath.isNotEmpty() && ! currentPath.toLowerCase().contains (presetPathMarker) && current.existsAsFile())
        candidate = current;
    if (! candidate.existsAsFile())
        candidate = current;

    // With no preset file (the Init state) the dialog would open in the host's working folder, and a preset saved
    // there is one the box never lists.
    if (candidate == juce::File())
        candidate = globalSettings.getPresetsFolder();

    // Held as a member so the chooser lives until its asynchronous callback runs; a new save
    // replaces any earlier chooser.
    fileChooser = std::make_unique<juce::FileChooser> ("Save Preset", candidate, presetFilePatterns, true, false, nullptr);
    juce::Component::SafePointer<KrevoPluginWindow> window (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [window] (const juce::FileChooser& chooser)
                              {
                                  if (window != nullptr)
                                      window->onSavePresetFileChosen (chooser);
                              });
}

void KrevoPluginWindow::onSavePresetFileChosen (const juce::FileChooser& chooser)
{
    saveChosenPresetFile (chooser.getResult());
}

void KrevoPluginWindow::saveChosenPresetFile (const juce::File& chosen)
{
    // An empty result means the dialog was cancelled.
    if (chosen.getFullPathName().isEmpty())
        return;

    const auto file = presetFileFor (chosen);

    // The dialog asked about the file it returned; another file it names here is asked about before it is replaced.
    if (file == chosen || ! file.existsAsFile())
    {
        savePresetFile (file);
        return;
    }

    juce::Component::SafePointer<KrevoPluginWindow> window (this);
    juce::NativeMessageBox::showOkCancelBox (
        juce::MessageBoxIconType::QuestionIcon, TRANS ("Overwrite"),
        TRANS ("Are you sure you want to overwrite ") + file.getFileNameWithoutExtension() + "?", nullptr,
        juce::ModalCallbackFunction::create (
            [window, file] (int result)
            {
                // A nonzero result is OK; Cancel, or a closed window, leaves the file untouched.
                if (result != 0 && window != nullptr)
                    window->savePresetFile (file);
            }));
}

void KrevoPluginWindow::savePresetFile (const juce::File& file)
{
    // On failure the processor's error message is shown, and neither the box nor the stored name
    // changes.
    const auto result = processor.savePreset (file);
    if (result.failed())
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, "Preset not saved",
                                                result.getErrorMessage());
        return;
    }

    // The box and the processor both take the full path, and reportStateEdit tells the host the
    // state has changed.
    presetBox.setPresetName (file.getFullPathName(), false, true);
    processor.presetName = file.getFullPathName();
    processor.reportStateEdit();
}

void KrevoPluginWindow::onDeletePreset()
{
    // Empty when no preset file lies behind the current state, such as the Init state.
    const auto target = processor.getCurrentPresetFile();
    if (! target.has_value())
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Delete Preset",
                                                "No preset file is selected.");
        return;
    }

    // The file is taken now: whatever the box shows when the answer comes, OK deletes the file that was named.
    const auto file = *target;
    juce::Component::SafePointer<KrevoPluginWindow> window (this);
    juce::NativeMessageBox::showOkCancelBox (
        juce::MessageBoxIconType::QuestionIcon, "Delete Preset",
        "Are you sure you want to move this preset to the Trash: " + file.getFileNameWithoutExtension() + "?", nullptr,
        juce::ModalCallbackFunction::create ([window, file] (int result)
        {
            if (result == 0 || window == nullptr)
                return;

            // Only a file inside the presets folder is trashed. A file outside it, or a failed
            // move, gives the warning and leaves the box unchanged.
            if (! window->globalSettings.isInsidePresetsFolder (file) || ! file.moveToTrash())
            {
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Delete Preset",
                                                        "The preset could not be moved to the Trash:\n"
                                                            + file.getFullPathName());
                return;
            }

            // The menu is rebuilt so that the trashed preset drops out of it.
            window->presetBox.rebuildMenu (true);
        }));
}

//======================================================================================================================
// Randomizer and notifications

void KrevoPluginWindow::randomizeKnobs()
{
    // Only the knobs registered in knobList take part, and each locked one keeps its value.
    for (auto* knob : knobList)
    {
        if (knob->randomizeLocked)
            continue;

        // At once, not asynchronously: the refresh timer would otherwise put back the parameter's old value
        // before the new one reached it, and that knob would not move.
        const auto value = std::floor (random.nextFloat() * 100.0f) / 100.0f;
        knob->setValue (static_cast<double> (value), juce::sendNotificationSync);
    }
}

void KrevoPluginWindow::onShowNotifications()
{
    namespace words = orvane::notificationWords;

    // The panel is emptied on each opening, so items do not pile up across openings.
    notificationWindow.clearNotifications();
    // The settings are loaded again before the switch is read.
    globalSettings.loadMakerSettings (true);
    auto* notifications = orvane::getNotifications (processor);

    // A missing switch counts as on.
    if (! globalSettings.getMakerBool (words::switchKey, true))
    {
        // This placeholder and the "nothing new" one use "#" as their link.
        notificationWindow.addNotification ("Notifications are off", "Turn them on in the options menu.", "#",
                                            words::placeholderNotificationType);
        notificationWindow.showNotifications (1);
        return;
    }

    // With no notifications object the list is empty, and the placeholder follows.
    const auto items = notifications != nullptr ? notifications->getItems() : std::vector<orvane::NotificationItem>();
    for (const auto& item : items)
        notificationWindow.addNotification (item.title, item.text, item.url, item.type);

    if (items.empty())
        notificationWindow.addNotification ("No notifications", "You are up to date.", "#",
                                            words::placeholderNotificationType);

    notificationWindow.showNotifications (1);

    // The badge is reset only when the list was shown; while notifications are off, the count
    // stays as it was.
    notificationAmount.setSize (11, 16);
    notificationAmount.count = 0;
    notificationAmount.repaint();
    if (notifications != nullptr)
        notifications->clearNewNotification();
}
