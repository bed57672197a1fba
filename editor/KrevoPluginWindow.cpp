/*
 * Builds the main window, lays out its controls and keeps them in step with the processor. The
 * constructor sets up OpenGL, sets the size, loads images, lays out the top bar and then the
 * sequencer panel, adds the hidden dialog layers and starts polling. One MultiTimer serves three
 * ids: refreshTimer copies processor values into the controls, lockRestoreTimer marks locked
 * controls once after a layout, and openGLCheckTimer drops acceleration when the context never
 * starts. saveGlobalSettings writes only the named groups of product settings, on top of the
 * file's current contents.
 */
#include "editor/KrevoPluginWindow.h"

#include "core/KrevoAudioProcessor.h"
#include "editor/KrevoProcessorEditor.h"
#include "editor/MidiExport.h"
#include "editor/OpenGLSupport.h"
#include "resources/Resources.h"
#include "skin/SharedData.h"
#include "widgets/KnobValueEditor.h"

// Construction, layout and the periodic refresh of the main window. The reactions to the controls live in
// KrevoPluginWindowEvents.cpp, the top bar in KrevoPluginWindowTopBar.cpp, the menus in
// KrevoPluginWindowMenus.cpp.

namespace
{
// Taken from the editor, so the window and the editor that scales it agree on the canvas size.
constexpr int canvasWidth = KrevoProcessorEditor::canvasWidth;
constexpr int canvasHeight = KrevoProcessorEditor::canvasHeight;

// Where one knob goes. parameter indexes processor.parameters, cacheSlot is the skin-cache image
// that holds its filmstrip, and x, y and frameWidth give its position and width; its height comes
// from the strip.
struct KnobPlace
{
    int parameter;
    int cacheSlot;
    int x, y, frameWidth;
};

// In knobList order: each voice column top to bottom (Pan, Decay, Pitch, Volume), then the master section.
constexpr KnobPlace knobPlaces[KrevoPluginWindow::numKnobs] = {
    { 1, 2, 44, 87, 107 },   { 3, 4, 49, 129, 96 },   { 2, 3, 48, 236, 101 },  { 0, 1, 43, 339, 102 },
    { 6, 6, 164, 87, 109 },  { 8, 8, 173, 129, 93 },  { 7, 7, 166, 236, 104 }, { 5, 5, 166, 339, 101 },
    { 11, 10, 282, 87, 109 }, { 13, 12, 286, 129, 101 }, { 12, 11, 285, 236, 103 }, { 10, 9, 286, 339, 103 },
    { 16, 14, 400, 87, 109 }, { 18, 16, 402, 129, 110 }, { 17, 15, 401, 236, 111 }, { 15, 13, 404, 339, 104 },
    { 21, 18, 526, 87, 107 }, { 23, 20, 527, 129, 102 }, { 22, 19, 525, 236, 102 }, { 20, 17, 525, 339, 101 },
    { 25, 21, 646, 86, 103 }, { 26, 22, 756, 86, 104 },  { 29, 23, 647, 326, 99 },  { 27, 24, 646, 226, 105 },
    { 28, 25, 756, 224, 113 }, { 30, 26, 759, 326, 100 },
};

// Each filmstrip stacks this many frames vertically, so one frame's height is the strip height
// divided by 65.
constexpr int framesPerStrip = 65;
constexpr int canvasPressHideMs = 100;
} // namespace

KrevoPluginWindow::KrevoPluginWindow (KrevoAudioProcessor& processorToShow, KrevoProcessorEditor* owningEditor)
    : processor (processorToShow), editor (owningEditor)
{
    // The renderer and multisampling are always set up, but a context is attached only when
    // acceleration is switched on.
    startOpenGL();

    if (auto* peer = getPeer())
        peer->setCurrentRenderingEngine (0);

    // The size is set before any layout, so the layers added below take the whole canvas from
    // getLocalBounds.
    setSize (canvasWidth, canvasHeight);

    loadButtonImages();
    initTopBar();
    initSequencerPanel();
    initMorePopupMenu();

    auto* lookAndFeel = processor.lookAndFeel.get();
    optionsMenu.setLookAndFeel (lookAndFeel);
    linksMenu.setLookAndFeel (lookAndFeel);

    // The processor's refresh interval, floored at 10 ms: a stored value of 0 polls every 10 ms.
    startTimer (refreshTimer, juce::jmax (10, processor.guiRefreshMs));

    // The dialogs start hidden and cover the whole canvas. They are added after the panel, so they
    // sit above it.
    for (auto* layer : std::initializer_list<juce::Component*> { &aboutWindow, &setPatternNameWindow, &settingsWindow })
    {
        addChildComponent (*layer);
        layer->setBounds (getLocalBounds());
    }
    setPatternNameWindow.addActionListener (this);
    settingsWindow.addActionListener (this);
    // Added last, so the notification panel and then the loading overlay lie above everything
    // else, the dialogs included.
    for (auto* layer : std::initializer_list<juce::Component*> { &notificationWindow, &loadingOverlay })
    {
        addChildComponent (*layer);
        layer->setBounds (getLocalBounds());
    }

    setLookAndFeel (lookAndFeel);
    patternMenu.setLookAndFeel (lookAndFeel);
    tempoMenu.setLookAndFeel (lookAndFeel);

    // From here on, the processor's change messages reach changeListenerCallback.
    processor.addChangeListener (this);
}

KrevoPluginWindow::~KrevoPluginWindow()
{
    // The context paints this component from its own thread: it goes before anything it might paint.
    openGLContext.detach();

    // Leaves every broadcaster the window joined and stops all three timers, so no callback
    // reaches a window that is being destroyed.
    processor.removeChangeListener (this);
    setPatternNameWindow.removeActionListener (this);
    settingsWindow.removeActionListener (this);
    stopTimer (refreshTimer);
    stopTimer (lockRestoreTimer);
    stopTimer (openGLCheckTimer);

    // Menus shown by this window are targeted at its components and close when those go; menus of other
    // instances stay open.
    setLookAndFeel (nullptr);
    // Clears the look-and-feel pointers into the processor's shared object, which outlives this
    // window.
    for (auto* menu : { &optionsMenu, &linksMenu, &patternMenu, &tempoMenu })
        menu->setLookAndFeel (nullptr);
}

//======================================================================================================================
// OpenGL

void KrevoPluginWindow::startOpenGL()
{
    openGLContext.setRenderer (this);
    openGLContext.setMultisamplingEnabled (true);

    // The maker-wide key defaults to false, so without a stored value the editor paints without
    // OpenGL.
    if (! globalSettings.getMakerBool (orvane::GlobalSettings::accelerateGuiKey, false))
        return;

    attachOpenGL();
}

void KrevoPluginWindow::attachOpenGL()
{
    // With no OpenGL on the display, the setting is switched off at once rather than attaching a
    // context that cannot start.
    if (! krevo::displayOffersOpenGL())
    {
        turnOpenGLOff();
        return;
    }

    // Reset before attaching, so the check timer counts afresh for this context.
    openGLStarted = false;
    openGLShowingMs = 0;
    openGLContext.attachTo (*this);
    openGLRequested = true;
    startTimer (openGLCheckTimer, openGLCheckIntervalMs);
}

void KrevoPluginWindow::newOpenGLContextCreated()
{
    // Runs on the context's own thread, so it only sets the atomic that checkOpenGL reads on the
    // message thread.
    openGLStarted = true;
}

void KrevoPluginWindow::checkOpenGL()
{
    if (openGLStarted.load())
    {
        stopTimer (openGLCheckTimer);
        return;
    }

    // The context only starts once the window is on screen; count from then.
    if (! isShowing())
        return;

    // Called every 250 ms. Eight ticks while the window is showing reach the 2000 ms grace, and
    // the code below runs.
    openGLShowingMs += openGLCheckIntervalMs;
    if (openGLShowingMs < openGLGraceMs)
        return;

    // No GLX, no usable configuration or no driver: an attached context that never starts leaves the window
    // blank, so paint without it from now on, and keep later editors from trying again.
    stopTimer (openGLCheckTimer);
    openGLContext.detach();
    openGLRequested = false;
    turnOpenGLOff();
    repaint();
}

void KrevoPluginWindow::turnOpenGLOff()
{
    // Off for this processor now, and through the maker-wide key for the editors that follow.
    processor.accelerateGui = false;
    globalSettings.loadMakerSettings (true);
    globalSettings.setMakerInt (orvane::GlobalSettings::accelerateGuiKey, 0, true);
    juce::Logger::writeToLog ("Krevo: OpenGL is not available here; the editor paints without it and the setting is off");
}

//======================================================================================================================
// Layout

void KrevoPluginWindow::loadButtonImages()
{
    // index is a slot in buttonImages, and data and size give the embedded PNG. Slots 0 and 1 are
    // not filled here.
    struct Entry
    {
        int index;
        const char* data;
        int size;
    };
    const Entry entries[] = {
        { 2, BinaryData::prev_on_2x_png, BinaryData::prev_on_2x_pngSize },
        { 3, BinaryData::prev_off_2x_png, BinaryData::prev_off_2x_pngSize },
        { 4, BinaryData::next_on_2x_png, BinaryData::next_on_2x_pngSize },
        { 5, BinaryData::next_off_2x_png, BinaryData::next_off_2x_pngSize },
        { 6, BinaryData::save_on_2x_png, BinaryData::save_on_2x_pngSize },
        { 7, BinaryData::save_off_2x_png, BinaryData::save_off_2x_pngSize },
        { 8, BinaryData::delete_on_2x_png, BinaryData::delete_on_2x_pngSize },
        { 9, BinaryData::delete_off_2x_png, BinaryData::delete_off_2x_pngSize },
        { 10, BinaryData::random_on_2x_png, BinaryData::random_on_2x_pngSize },
        { 11, BinaryData::random_off_2x_png, BinaryData::random_off_2x_pngSize },
        { 12, BinaryData::bell_on_2x_png, BinaryData::bell_on_2x_pngSize },
        { 13, BinaryData::bell_off_2x_png, BinaryData::bell_off_2x_pngSize },
        { 14, BinaryData::more_on_2x_png, BinaryData::more_on_2x_pngSize },
        { 15, BinaryData::more_off_2x_png, BinaryData::more_off_2x_pngSize },
        { 16, BinaryData::bypass_on_2x_png, BinaryData::bypass_on_2x_pngSize },
        { 17, BinaryData::bypass_off_2x_png, BinaryData::bypass_off_2x_pngSize },
    };

    // ImageCache keeps decoded images for a while, so a repeated load after a re-layout can reuse
    // them.
    for (const auto& entry : entries)
        buttonImages[static_cast<size_t> (entry.index)] = juce::ImageCache::getFromMemory (entry.data, entry.size);
}

void KrevoPluginWindow::initSequencerPanel()
{
    const auto stored = processor.sequencerSteps.load();
    // A stored step count outside 1..numColumns falls back to the full width: 0 shows all
    // numColumns steps.
    const auto n = (stored < 1 || stored > SequencerWindow::numColumns) ? SequencerWindow::numColumns : stored;

    addAndMakeVisible (sequencerWindow);
    sequencerWindow.setBounds (146, 496, 645, 145);
    sequencerWindow.addChangeListener (this);
    // Copies each step from the arpeggiator's atomics, so the grid starts with the pattern the
    // audio side is playing.
    for (int track = 0; track < SequencerWindow::numTracks; ++track)
        for (int step = 0; step < SequencerWindow::numColumns; ++step)
            sequencerWindow.setStep (track, step, processor.arpeggiator.steps[track][step].load());
    sequencerWindow.setNumSteps (n);

    addAndMakeVisible (stepsWindow);
    stepsWindow.setBounds (144, 519, 645, 20);
    stepsWindow.addChangeListener (this);
    stepsWindow.showStepCount (n);

    setUpPanelButtons();

    for (auto* label : { &patternLabel, &tempoLabel })
    {
        addAndMakeVisible (*label);
        label->setJustificationType (juce::Justification::centred);
        label->setFont (juce::Font (14.0f));
        label->setColour (juce::Label::textColourId, juce::Colour (0xffb5bac0));
        // The labels take no clicks, so a press on the text reaches the menu button laid over
        // nearly the same area.
        label->setInterceptsMouseClicks (false, false);
    }
    patternLabel.setBounds (158, 477, 85, 14);
    patternLabel.setText ("Patterns", juce::dontSendNotification);
    tempoLabel.setBounds (257, 477, 85, 14);
    // A placeholder only: updateTempoMenu below shows the current rate.
    tempoLabel.setText ("Tempo: 1/32", juce::dontSendNotification);

    addAndMakeVisible (patternMenuButton);
    patternMenuButton.setBounds (160, 476, 85, 20);
    patternMenuButton.setTooltip ("Sequencer Menu");
    patternMenuButton.addListener (this);
    buildPatternMenu();
    addAndMakeVisible (tempoMenuButton);
    tempoMenuButton.setBounds (259, 476, 85, 20);
    tempoMenuButton.setTooltip ("Tempo Values");
    tempoMenuButton.addListener (this);
    updateTempoMenu();

    setUpKnobs();

    addAndMakeVisible (panelDot);
    // Without a skin cache, the dot keeps an empty image.
    if (processor.sharedData != nullptr)
        panelDot.setImage (processor.sharedData->getImage (27));
    panelDot.setBounds (766, 407, 2, 1);
    panelDot.setInterceptsMouseClicks (false, false);

    for (auto* knob : knobList)
        knob->lockable = true;

    // The bypass button counts as locked but never shows a lock badge.
    bypassButton.lockable = false;
    bypassButton.locked = true;
    bypassButton.lockBadge.setVisible (false);

    for (auto* knob : knobList)
        knob->leftHandedMouse = processor.leftHandedMouse;
    for (auto* button : parameterButtonList)
        button->leftHandedMouse = processor.leftHandedMouse;

    // The absolute deadline lets the timer callback re-arm for the remaining time if the first
    // tick comes early.
    lockRestoreDueMs = juce::Time::getMillisecondCounterHiRes() + lockRestoreDelayMs;
    startTimer (lockRestoreTimer, lockRestoreDelayMs);
}

void KrevoPluginWindow::setUpPanelButtons()
{
    auto* cache = processor.sharedData.get();
    // Without a skin cache every image is empty, and the buttons sized from those images end up 0
    // x 0.
    const auto image = [cache] (int slot) { return cache != nullptr ? cache->getImage (slot) : juce::Image(); };

    const auto setUpToggle = [this] (orvane::OrvaneButton& button, const juce::Image& normal, const juce::Image& down,
                                     int x, int y, bool on)
    {
        addAndMakeVisible (button);
        button.setupWithoutParameter (normal, down, x, y, nullptr);
        button.addListener (this);   // a listener is registered once, however often the layout runs
        button.setClickingTogglesState (true);
        button.setSize (normal.getWidth(), normal.getHeight());
        // The initial state is set without notification, so laying out the panel triggers no click
        // handlers.
        button.setToggleState (on, juce::dontSendNotification);
    };

    setUpToggle (sequencerPowerButton, image (30), image (29), 15, 459, processor.sequencerPower.load());
    setUpToggle (sequencerRunButton, image (32), image (31), 91, 460, processor.sequencerRunning.load());

    addAndMakeVisible (dragDropMidi);
    dragDropMidi.setBounds (354, 467, 55, 35);
    // The press on the drag area writes the processor's current pattern through exportMidiFile.
    dragDropMidi.writeMidiFile = [this] { return krevo::exportMidiFile (processor); };

    for (int track = 0; track < numTracks; ++track)
    {
        // Tracks stack upward in 20-pixel rows: track 0 at y 620, track 1 at 600, track 4 at 540.
        const auto y = 620 - 20 * track;
        const auto t = static_cast<size_t> (track);

        setUpToggle (muteButtons[t], image (34), image (33), 99, y, processor.trackMuted[t].load());
        muteButtons[t].setTooltip ("Mute");
        // A new editor starts without solos; a re-layout after a skin render keeps the ones the user set.
        setUpToggle (soloButtons[t], image (36), image (35), 121, y, soloButtons[t].getToggleState());
        soloButtons[t].setTooltip ("Solo");
        setUpToggle (randomizeEveryCycleButtons[t], image (40), image (39), 799, y,
                     processor.arpeggiator.randomizeEveryCycle[track].load());
        randomizeEveryCycleButtons[t].setTooltip ("Randomize at every cycle");

        for (auto* button : { &randomizeTrackButtons[t], &clearTrackButtons[t] })
        {
            // The two buttons differ only in image slots (38/37 or 42/41), x (828 or 859) and
            // width (24 or 21).
            const auto randomize = button == &randomizeTrackButtons[t];
            addAndMakeVisible (*button);
            button->setupWithoutParameter (image (randomize ? 38 : 42), image (randomize ? 37 : 41),
                                           randomize ? 828 : 859, y, nullptr);
            button->addListener (this);
            button->setSize (randomize ? 24 : 21, 15);
            button->setTooltip (randomize ? "Randomize" : "Clear track");
        }
    }
}

void KrevoPluginWindow::setUpKnobs()
{
    auto* cache = processor.sharedData.get();

    for (int i = 0; i < numKnobs; ++i)
    {
        auto& knob = knobs[static_cast<size_t> (i)];
        const auto& place = knobPlaces[i];
        knobList.push_back (&knob);
        addAndMakeVisible (knob);

        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        const auto strip = cache != nullptr ? cache->getImage (place.cacheSlot) : juce::Image();
        knob.setFilmstrip (strip, framesPerStrip, false);
        // Example: a 6500-pixel strip gives knobs 100 pixels high. An empty strip gives 0, which
        // jmax raises to 1.
        knob.setBounds (place.x, place.y, place.frameWidth, juce::jmax (1, strip.getHeight() / framesPerStrip));
        // The knob works on the parameter's normalised 0..1 value, in steps of 0.001.
        knob.setKnobRange (0.0, 1.0, 0.001);
        knob.setPopupDisplayEnabled (true, false, this, 2000);

        auto* parameter = processor.parameters[static_cast<size_t> (place.parameter)];
        knob.setParameter (parameter);
        // A knob with no parameter keeps its default value and gets no double-click reset.
        if (parameter != nullptr)
        {
            // Set without notification, so the layout writes nothing back to the parameter.
            knob.setValue (parameter->getValue(), juce::dontSendNotification);
            knob.setDoubleClickReturnValue (true, parameter->getDefaultValue());
        }

        knob.addListener (this);
        // Registered as both a slider listener and an action listener, so the window receives the
        // knob's value changes and its action messages.
        knob.addActionListener (this);
    }
}

void KrevoPluginWindow::refreshFromProcessor()
{
    for (int track = 0; track < SequencerWindow::numTracks; ++track)
        for (int step = 0; step < SequencerWindow::numColumns; ++step)
            sequencerWindow.setStep (track, step, processor.arpeggiator.steps[track][step].load());

    const auto count = processor.sequencerSteps.load();
    stepsWindow.showStepCount (count);
    // Count and grid are set together, so the step bar and the grid show the same length.
    sequencerWindow.setNumSteps (count);
    updateTempoMenu();

    for (auto* knob : knobList)
        syncKnobFromParameter (*knob);
    for (auto* button : parameterButtonList)
        button->updateFromParameter();
}

void KrevoPluginWindow::syncKnobFromParameter (orvane::OrvaneKnob& knob)
{
    auto* parameter = knob.getParameter();
    // A held knob is skipped, so polling does not fight the musician's drag.
    if (parameter == nullptr || knob.mouseIsDown)
        return;

    const auto value = static_cast<double> (parameter->getValue());
    // Skipping equal values means an idle poll leaves the knob alone and repaints nothing.
    if (knob.getValue() == value)
        return;

    knob.setValue (value, juce::dontSendNotification);
}

void KrevoPluginWindow::restoreLocks()
{
    const auto& locked = processor.lockedParameters;

    for (auto* knob : knobList)
    {
        auto* parameter = knob->getParameter();
        // Names are compared on their first 50 characters, and a name must match exactly.
        if (parameter == nullptr || ! locked.contains (parameter->getName (50)))   // case-sensitive
            continue;

        // Knobs that are not lockable are left alone. A lockable one is locked against both
        // editing and randomising, and shows its badge.
        if (knob->lockable)
        {
            knob->locked = true;
            knob->randomizeLocked = true;
            knob->lockBadge.setVisible (true);
        }
    }

    for (auto* button : parameterButtonList)
    {
        auto* parameter = button->getParameter();
        if (parameter == nullptr || ! locked.contains (parameter->getName (50)))
            continue;

        // A button is marked locked even when it is not lockable; only the badge depends on
        // lockable.
        button->locked = true;
        if (button->lockable)
            button->lockBadge.setVisible (true);
    }
}

//======================================================================================================================
// Painting and the refresh

void KrevoPluginWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2c2c2d));
}

void KrevoPluginWindow::mouseDown (const juce::MouseEvent&)
{
    // A press on the bare canvas closes a shift-click value editor left open.
    for (auto* knob : knobList)
        if (auto* valueEditor = knob->getValueEditor())
            valueEditor->hideAfter (canvasPressHideMs);
}

void KrevoPluginWindow::timerCallback (int timerId)
{
    if (timerId == refreshTimer)
    {
        // Every set below leaves an unchanged control alone, so an idle window repaints nothing.
        stepsWindow.showPlayhead (processor.arpeggiator.currentStep.load());
        sequencerPowerButton.setToggleState (processor.sequencerPower.load(), juce::dontSendNotification);
        sequencerRunButton.setToggleState (processor.sequencerRunning.load(), juce::dontSendNotification);

        for (auto* knob : knobList)
            syncKnobFromParameter (*knob);
        for (auto* button : parameterButtonList)
            button->updateFromParameter();

        for (int track = 0; track < numTracks; ++track)
        {
            const auto t = static_cast<size_t> (track);
            muteButtons[t].setToggleState (processor.trackMuted[t].load(), juce::dontSendNotification);
            randomizeEveryCycleButtons[t].setToggleState (processor.arpeggiator.randomizeEveryCycle[track].load(),
                                                          juce::dontSendNotification);
        }

        // The button stays lit exactly while the notification panel is visible.
        notificationsButton.setToggleState (notificationWindow.isVisible(), juce::dontSendNotification);
    }
    else if (timerId == lockRestoreTimer)
    {
        // Example: due at T+1000 but ticking at T+998.4 gives 1.6 ms early, and the timer is
        // re-armed for ceil(1.6) = 2 ms. jmax keeps the interval at least 1.
        const auto earlyMs = lockRestoreDueMs - juce::Time::getMillisecondCounterHiRes();
        if (earlyMs > 0.0)
        {
            startTimer (lockRestoreTimer, juce::jmax (1, static_cast<int> (std::ceil (earlyMs))));
            return;
        }

        // Restores, then stops the timer, so locks are restored once per arming.
        restoreLocks();
        stopTimer (lockRestoreTimer);
    }
    else if (timerId == openGLCheckTimer)
    {
        checkOpenGL();
    }
}

//======================================================================================================================
// Settings

bool saveGlobalSettings (KrevoAudioProcessor& processor, std::initializer_list<ProductSettings> changed)
{
    // Only what this action changed: the file may hold newer values of the rest, saved by another instance.
    auto& settings = processor.globalSettings;
    // Reloaded before anything is set, so the groups not named here keep the values the file holds
    // now.
    settings.loadProductSettings (true);

    for (const auto group : changed)
    {
        switch (group)
        {
            case ProductSettings::windowSize:
                // A scale outside minScale..maxScale is stored clamped to the nearer bound.
                settings.setProductDouble ("WindowSize",
                                           juce::jlimit (KrevoProcessorEditor::minScale, KrevoProcessorEditor::maxScale,
                                                         processor.windowScale),
                                           false);
                break;
            case ProductSettings::brightness:
                settings.setProductDouble ("Brightness", processor.brightness, false);
                break;
            case ProductSettings::contrast: settings.setProductDouble ("Contrast", processor.contrast, false); break;
            case ProductSettings::noteMapping:
                // Writes every value the settings dialog holds, taken from the processor's current
                // state.
                SettingsWindow::writeValues (SettingsWindow::valuesOf (processor), settings);
                break;
        }
    }

    // All the named groups go out in this single save, whose success is the result.
    return settings.saveProductSettings();
}

void KrevoPluginWindow::warnSettingsNotSaved()
{
    // Asynchronous, so the caller goes on at once while the box stays up.
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("Settings not saved"),
                                            TRANS ("The settings file could not be written. The new settings "
                                                   "apply to this instance until it is closed."));
}
