#include "editor/KrevoPluginWindow.h"

#include "core/FolderEntries.h"
#include "core/KrevoAudioProcessor.h"
#include "editor/KrevoProcessorEditor.h"
#include "skin/SharedData.h"
#include "widgets/NotificationWords.h"
#include "widgets/OpenExternally.h"

// The options menu behind the top bar's Options button, the pattern and tempo menus over the step grid, and what
// their items do.

namespace
{
constexpr auto leftHandedMouseKey = orvane::GlobalSettings::leftHandedMouseKey;
constexpr auto accelerateGuiKey = orvane::GlobalSettings::accelerateGuiKey;
constexpr const char* makerWebAddress = "https://www.quintelle.com";

struct Level
{
    const char* label;
    float value;
};

// Brightness and contrast share one table; a stored value matches an item only when it is exactly its level.
constexpr Level levels[] = { { "-30%", -0.3f }, { "-25%", -0.25f }, { "-20%", -0.2f }, { "-15%", -0.15f },
                             { "-10%", -0.1f }, { "-5%", -0.05f },  { "0%", 0.0f },    { "+5%", 0.05f },
                             { "+10%", 0.1f },  { "+15%", 0.15f },  { "+20%", 0.2f },  { "+25%", 0.25f },
                             { "+30%", 0.3f } };

struct TempoRow
{
    int rate;
    bool triplet;
    const char* item;
};

// Item id = firstTempoItemId + row. There is no triplet bar.
constexpr TempoRow tempoRows[] = { { 0, false, "BAR" }, { 1, false, "1/2" }, { 1, true, "1/2T" },
                                   { 2, false, "1/4" }, { 2, true, "1/4T" }, { 3, false, "1/8" },
                                   { 3, true, "1/8T" }, { 4, false, "1/16" }, { 4, true, "1/16T" },
                                   { 5, false, "1/32" }, { 5, true, "1/32T" } };
constexpr int firstTempoItemId = 100;
constexpr int numTempoRows = static_cast<int> (std::size (tempoRows));

constexpr int maxListedPatterns = 50;
constexpr int savePatternId = 101;
constexpr int randomPatternId = 102;
constexpr int firstCopyFromId = 110;
constexpr int firstPasteToId = 210;

[[nodiscard]] int tempoRowFor (int rate, bool triplet) noexcept
{
    for (int row = 0; row < numTempoRows; ++row)
        if (tempoRows[row].rate == rate && tempoRows[row].triplet == triplet)
            return row;
    return -1;
}

[[nodiscard]] juce::String tempoLabelText (int row)
{
    return juce::String ("Tempo: ") + tempoRows[row].item;
}

// An item whose action reaches the window only while it exists: actions run a moment after the menu closed,
// and the editor may have gone meanwhile.
template <typename Action>
juce::PopupMenu::Item guardedItem (KrevoPluginWindow& window, const juce::String& text, bool ticked, Action action)
{
    juce::PopupMenu::Item item (text);
    item.setTicked (ticked);
    item.setAction ([safe = juce::Component::SafePointer<KrevoPluginWindow> (&window), action]
                    {
                        if (safe != nullptr)
                            action (*safe);
                    });
    return item;
}
} // namespace

//======================================================================================================================
// Options menu

void KrevoPluginWindow::initMorePopupMenu()
{
    optionsMenu.clear();

    optionsMenu.addItem (guardedItem (*this, "Settings", false, [] (auto& w) { w.onOpenSettings(); }));
    optionsMenu.addItem (guardedItem (*this, "Filter", processor.filterEnabled.load(),
                                      [] (auto& w) { w.onToggleFilter(); }));
    optionsMenu.addSeparator();

    juce::PopupMenu copyPaste;
    copyPaste.addItem (guardedItem (*this, "Copy settings", false, [] (auto& w) { w.onCopyToClipboard(); }));
    copyPaste.addItem (guardedItem (*this, "Paste settings", false, [] (auto& w) { w.onPasteFromClipboard(); }));
    optionsMenu.addSubMenu ("Copy / Paste", copyPaste);
    optionsMenu.addSeparator();

    // Read from the file: another instance may have flipped the switches since this window opened.
    globalSettings.loadMakerSettings (true);
    const auto notificationsOn = globalSettings.getMakerBool (orvane::notificationWords::switchKey, true);
    optionsMenu.addItem (guardedItem (*this, "Notifications", notificationsOn,
                                      [] (auto& w) { w.onToggleNotifications(); }));
    optionsMenu.addItem (guardedItem (*this, "Left-handed mouse", processor.leftHandedMouse,
                                      [] (auto& w) { w.onToggleLeftHandedMouse(); }));
    optionsMenu.addSeparator();

    // The tick shows what this window does, which the fallback may have turned off after the setting was read.
    processor.accelerateGui = globalSettings.getMakerBool (accelerateGuiKey, false);
    optionsMenu.addItem (guardedItem (*this, "GPU acceleration (OpenGL)", isOpenGLRequested(),
                                      [] (auto& w) { w.onToggleGpuAcceleration(); }));

    juce::PopupMenu brightnessMenu, contrastMenu;
    for (const auto& level : levels)
    {
        const auto value = level.value;
        brightnessMenu.addItem (guardedItem (*this, level.label, processor.brightness == value,
                                             [value] (auto& w) { w.onSetBrightness (value); }));
        contrastMenu.addItem (guardedItem (*this, level.label, processor.contrast == value,
                                           [value] (auto& w) { w.onSetContrast (value); }));
    }
    juce::PopupMenu display;
    display.addSubMenu ("Brightness", brightnessMenu);
    display.addSubMenu ("Contrast", contrastMenu);
    display.addSeparator();
    display.addItem (guardedItem (*this, "Reset", false, [] (auto& w) { w.onResetBrightnessContrast(); }));
    optionsMenu.addSubMenu ("Display", display);

    const auto scale = processor.windowScale;
    juce::PopupMenu windowSize;
    windowSize.addItem (guardedItem (*this, "75%", scale >= 0.5 && scale < 0.99, [] (auto& w) { w.onWindowSize75(); }));
    windowSize.addItem (guardedItem (*this, "100%", scale >= 0.99 && scale <= 1.01,
                                     [] (auto& w) { w.onWindowSize100(); }));
    windowSize.addItem (guardedItem (*this, "125%", scale > 1.01 && scale <= 2.0,
                                     [] (auto& w) { w.onWindowSize125(); }));
    optionsMenu.addSubMenu ("Window size", windowSize);
    optionsMenu.addSeparator();

    optionsMenu.addItem (guardedItem (*this, "Visit quintelle.com", false, [] (auto& w) { w.onOpenMenuLink(); }));
    optionsMenu.addItem (guardedItem (*this, "About Krevo", false, [] (auto& w) { w.onShowAbout(); }));
}

void KrevoPluginWindow::onOpenSettings()
{
    settingsWindow.showValues (SettingsWindow::valuesOf (processor));
}

void KrevoPluginWindow::onToggleFilter()
{
    // The switch lives in the host's project, not in the settings file: nothing there changes.
    processor.filterEnabled = ! processor.filterEnabled.load();
    processor.reportStateEdit();
}

void KrevoPluginWindow::onCopyToClipboard()
{
    processor.copyStateToClipboard();
}

void KrevoPluginWindow::onPasteFromClipboard()
{
    // The processor tells the window about a state it applied; a clipboard without one must not look like a paste.
    if (processor.pasteStateFromClipboard())
        processor.reportStateEdit();
    else
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, TRANS ("Nothing pasted"),
                                                TRANS ("The clipboard holds no Krevo settings. Copy them in Krevo "
                                                       "first."));
}

void KrevoPluginWindow::onToggleNotifications()
{
    // The switch as it is now, not the tick this menu showed: another instance may have flipped it meanwhile.
    globalSettings.loadMakerSettings (true);
    const auto on = globalSettings.getMakerBool (orvane::notificationWords::switchKey, true);
    globalSettings.setMakerInt (orvane::notificationWords::switchKey, on ? 0 : 1, false);

    if (! globalSettings.saveMakerSettings())
        warnSettingsNotSaved();
}

void KrevoPluginWindow::onToggleLeftHandedMouse()
{
    globalSettings.loadMakerSettings (true);
    processor.leftHandedMouse = ! processor.leftHandedMouse;
    const auto leftHanded = processor.leftHandedMouse;
    globalSettings.setMakerInt (leftHandedMouseKey, leftHanded ? 1 : 0, false);

    if (! globalSettings.saveMakerSettings())
        warnSettingsNotSaved();

    for (auto* knob : knobList)
        knob->leftHandedMouse = leftHanded;
    for (auto* button : parameterButtonList)
        button->leftHandedMouse = leftHanded;
}

void KrevoPluginWindow::onToggleGpuAcceleration()
{
    const auto on = ! isOpenGLRequested();
    processor.accelerateGui = on;
    globalSettings.loadMakerSettings (true);
    globalSettings.setMakerInt (accelerateGuiKey, on ? 1 : 0, false);

    if (! globalSettings.saveMakerSettings())
        warnSettingsNotSaved();

    if (on)
    {
        // Falls back (and stores the setting off) where the display has no OpenGL or the context never starts.
        attachOpenGL();
        return;
    }

    stopTimer (openGLCheckTimer);
    openGLContext.detach();
    openGLRequested = false;
    repaint();
}

void KrevoPluginWindow::onSetBrightness (float value)
{
    processor.brightness = value;
    if (! saveGlobalSettings (processor, { ProductSettings::brightness }))
        warnSettingsNotSaved();
    updateGraphics();
}

void KrevoPluginWindow::onSetContrast (float value)
{
    processor.contrast = value;
    if (! saveGlobalSettings (processor, { ProductSettings::contrast }))
        warnSettingsNotSaved();
    updateGraphics();
}

void KrevoPluginWindow::onResetBrightnessContrast()
{
    processor.brightness = 0.0f;
    processor.contrast = 0.0f;
    if (! saveGlobalSettings (processor, { ProductSettings::brightness, ProductSettings::contrast }))
        warnSettingsNotSaved();
    updateGraphics();
}

void KrevoPluginWindow::onWindowSize75()  { setWindowScale (0.75); }
void KrevoPluginWindow::onWindowSize100() { setWindowScale (1.0); }
void KrevoPluginWindow::onWindowSize125() { setWindowScale (1.25); }

void KrevoPluginWindow::setWindowScale (double scale)
{
    processor.windowScale = scale;

    // The editor asks the host for the new size like any resize of its own, and schedules its own save.
    if (editor != nullptr)
    {
        const auto size = KrevoProcessorEditor::sizeForScale (scale);
        editor->setSize (size.x, size.y);
    }

    if (! saveGlobalSettings (processor, { ProductSettings::windowSize }))
        warnSettingsNotSaved();
}

void KrevoPluginWindow::onOpenMenuLink()
{
    [[maybe_unused]] const auto opened = orvane::openExternally (makerWebAddress);
}

void KrevoPluginWindow::onShowAbout()
{
    aboutWindow.showWindow (1);
}

//======================================================================================================================
// Re-rendering the skin

void KrevoPluginWindow::updateGraphics()
{
    loadingOverlay.setVisible (true);
    loadingOverlay.startTimer (orvane::LoadingOverlay::dotIntervalMs);

    auto* cache = processor.sharedData.get();
    if (cache == nullptr)
    {
        onGraphicsUpdated();
        return;
    }

    // A render asked for while another runs is queued behind it, and each finished render calls its own
    // completions: only the newest request's completion may say the window is done.
    const auto request = ++latestGraphicsRequest;
    cache->updateImages (processor.brightness, processor.contrast, *this, [this, request]
    {
        // On the cache's thread, holding the message-thread lock, and only while this window exists.
        if (request == latestGraphicsRequest)
            onGraphicsUpdated();
    });
}

void KrevoPluginWindow::onGraphicsUpdated()
{
    initTopBar();
    initSequencerPanel();
    loadingOverlay.stopTimer();
    loadingOverlay.setVisible (false);
}

//======================================================================================================================
// Pattern and tempo menus

void KrevoPluginWindow::buildPatternMenu()
{
    juce::PopupMenu copyFrom, pasteTo;
    for (int track = 0; track < numTracks; ++track)
    {
        copyFrom.addItem (firstCopyFromId + track, krevo::kitTracks[static_cast<size_t> (track)].name);
        // An empty clipboard would only wipe the track.
        pasteTo.addItem (firstPasteToId + track, krevo::kitTracks[static_cast<size_t> (track)].name, patternClipboardFilled, false);
    }

    patternNames.clear();
    auto files = krevo::FolderEntries::find (globalSettings.getPatternsFolder(), juce::File::findFiles,
                                             juce::String ("*") + orvane::GlobalSettings::patternFileExtension);
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFileName().compareIgnoreCase (b.getFileName()) < 0;
    });

    juce::PopupMenu load;
    for (const auto& file : files)
    {
        if (patternNames.size() >= maxListedPatterns)
            break;
        patternNames.add (file.getFileNameWithoutExtension());
        load.addItem (patternNames.size(), patternNames[patternNames.size() - 1]);
    }

    patternMenu.clear();
    patternMenu.addItem (savePatternId, "Save Pattern");
    patternMenu.addSubMenu ("Load Pattern", load);
    patternMenu.addSeparator();
    patternMenu.addItem (randomPatternId, "Random Pattern");
    patternMenu.addSeparator();
    patternMenu.addSubMenu ("Copy From", copyFrom);
    patternMenu.addSubMenu ("Paste To", pasteTo);
}

void KrevoPluginWindow::handlePatternMenuResult (int itemId)
{
    if (itemId >= 1 && itemId <= patternNames.size())
    {
        const auto file = globalSettings.getPatternsFolder().getChildFile (patternNames[itemId - 1] + orvane::GlobalSettings::patternFileExtension);
        const auto result = processor.loadPattern (file.getFullPathName());
        if (result.failed())
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("Pattern not loaded"),
                                                    result.getErrorMessage());
        else
            processor.reportStateEdit();

        // Loaded or not, the views show what the processor holds.
        processor.arpeggiator.numSteps = processor.sequencerSteps.load();
        refreshFromProcessor();
        return;
    }

    if (itemId == savePatternId)
    {
        setPatternNameWindow.setPatternName ({});
        setPatternNameWindow.showWindow();
        return;
    }

    if (itemId == randomPatternId)
    {
        for (int track = 0; track < numTracks; ++track)
            sequencerWindow.randomizeTrack (track);
        return;
    }

    if (itemId >= firstCopyFromId && itemId < firstCopyFromId + numTracks)
    {
        // The grid, hidden columns included: a pattern made longer again keeps them.
        const auto track = itemId - firstCopyFromId;
        for (int column = 0; column < SequencerWindow::numColumns; ++column)
            patternClipboard[static_cast<size_t> (column)] = sequencerWindow.getStep (track, column);
        patternClipboardFilled = true;
        buildPatternMenu();
        return;
    }

    if (itemId >= firstPasteToId && itemId < firstPasteToId + numTracks && patternClipboardFilled)
    {
        const auto track = itemId - firstPasteToId;
        for (int column = 0; column < SequencerWindow::numColumns; ++column)
        {
            const auto on = patternClipboard[static_cast<size_t> (column)];
            sequencerWindow.setStep (track, column, on);
            processor.arpeggiator.steps[track][column] = on;
        }

        processor.reportStateEdit();
    }
}

void KrevoPluginWindow::updateTempoMenu()
{
    // A rate with no item (a bar in triplets, a damaged state) keeps the label and ticks nothing.
    const auto current = tempoRowFor (processor.currentRate.load(), processor.stepperTriplet.load());
    if (current >= 0)
        tempoLabel.setText (tempoLabelText (current), juce::dontSendNotification);

    tempoMenu.clear();
    for (int row = 0; row < numTempoRows; ++row)
        tempoMenu.addItem (firstTempoItemId + row, tempoRows[row].item, true, row == current);
}

void KrevoPluginWindow::handleTempoMenuResult (int itemId)
{
    if (itemId == 0)
        return;

    const auto row = itemId - firstTempoItemId;
    if (row < 0 || row >= numTempoRows)
    {
        tempoMenu.clear();
        for (int other = 0; other < numTempoRows; ++other)
            tempoMenu.addItem (firstTempoItemId + other, tempoRows[other].item, true, false);
        return;
    }

    processor.stepperTriplet = tempoRows[row].triplet;
    processor.currentRate = tempoRows[row].rate;
    processor.reportStateEdit();
    updateTempoMenu();
}

void KrevoPluginWindow::menuResultCallback (int result, const juce::Button& opener)
{
    if (result == 0)
        return;

    if (&opener == &patternMenuButton)
        handlePatternMenuResult (result);
    else if (&opener == &tempoMenuButton)
        handleTempoMenuResult (result);
}

void KrevoPluginWindow::showMenuFor (juce::PopupMenu& menu, orvane::OrvaneButton& opener)
{
    // Targeted at the opener, so the menu closes with this window and only with it; a result that arrives after
    // the window went is dropped. Items and separators take the look-and-feel's own heights.
    const juce::Component::SafePointer<KrevoPluginWindow> window (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&opener),
                        [window, &opener] (int result)
                        {
                            if (window != nullptr)
                                window->menuResultCallback (result, opener);
                        });
}
