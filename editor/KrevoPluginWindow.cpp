#include "editor/KrevoPluginWindow.h"

#include "core/KrevoAudioProcessor.h"
#include "editor/KrevoProcessorEditor.h"
#include "editor/SharedData.h"
#include "resources/Resources.h"

// Construction, layout and the periodic refresh of the main window. The reactions to the controls live in
// KrevoPluginWindowEvents.cpp, the top bar in KrevoPluginWindowTopBar.cpp.

namespace
{
constexpr int canvasWidth = KrevoProcessorEditor::canvasWidth;
constexpr int canvasHeight = KrevoProcessorEditor::canvasHeight;

struct TempoRow
{
    int rate;
    bool triplet;
    const char* item;
};

constexpr TempoRow tempoRows[] = { { 0, false, "BAR" }, { 1, false, "1/2" }, { 1, true, "1/2T" },
                                   { 2, false, "1/4" }, { 2, true, "1/4T" }, { 3, false, "1/8" },
                                   { 3, true, "1/8T" }, { 4, false, "1/16" }, { 4, true, "1/16T" },
                                   { 5, false, "1/32" }, { 5, true, "1/32T" } };
constexpr int firstTempoItemId = 100;
} // namespace

KrevoPluginWindow::KrevoPluginWindow (KrevoAudioProcessor& processorToShow, KrevoProcessorEditor* owningEditor)
    : processor (processorToShow), editor (owningEditor)
{
    startOpenGL();

    if (auto* peer = getPeer())
        peer->setCurrentRenderingEngine (0);

    setSize (canvasWidth, canvasHeight);

    loadButtonImages();
    initTopBar();
    initSequencerPanel();
    initMorePopupMenu();

    auto* lookAndFeel = processor.lookAndFeel.get();
    optionsMenu.setLookAndFeel (lookAndFeel);
    linksMenu.setLookAndFeel (lookAndFeel);

    startTimer (refreshTimer, juce::jmax (10, processor.guiRefreshMs));

    for (auto* layer : std::initializer_list<juce::Component*> { &aboutWindow, &notificationWindow, &loadingOverlay })
    {
        addChildComponent (*layer);
        layer->setBounds (getLocalBounds());
    }

    setLookAndFeel (lookAndFeel);
    patternMenu.setLookAndFeel (lookAndFeel);
    tempoMenu.setLookAndFeel (lookAndFeel);

    processor.addChangeListener (this);
}

KrevoPluginWindow::~KrevoPluginWindow()
{
    // The context paints this component from its own thread: it goes before anything it might paint.
    openGLContext.detach();

    processor.removeChangeListener (this);
    stopTimer (refreshTimer);
    stopTimer (lockRestoreTimer);
    stopTimer (openGLCheckTimer);

    // Menus shown by this window are targeted at its components and close when those go; menus of other
    // instances stay open.
    setLookAndFeel (nullptr);
    for (auto* menu : { &optionsMenu, &linksMenu, &patternMenu, &tempoMenu })
        menu->setLookAndFeel (nullptr);
}

//======================================================================================================================
// OpenGL

void KrevoPluginWindow::startOpenGL()
{
    openGLContext.setRenderer (this);
    openGLContext.setMultisamplingEnabled (true);

    if (! globalSettings.getMakerBool ("ZQ-AccelerateGUI", false))
        return;

    openGLContext.attachTo (*this);
    startTimer (openGLCheckTimer, openGLCheckIntervalMs);
}

void KrevoPluginWindow::newOpenGLContextCreated()
{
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

    openGLShowingMs += openGLCheckIntervalMs;
    if (openGLShowingMs < openGLGraceMs)
        return;

    // No GLX, no usable configuration or no driver: an attached context that never starts leaves the window
    // blank, so paint without it from now on, and keep later editors from trying again.
    stopTimer (openGLCheckTimer);
    openGLContext.detach();
    processor.accelerateGui = false;
    globalSettings.loadMakerSettings (true);
    globalSettings.setMakerInt ("ZQ-AccelerateGUI", 0, true);
    juce::Logger::writeToLog ("Krevo: OpenGL did not start; the editor paints without it and the setting is off");
    repaint();
}

//======================================================================================================================
// Layout

void KrevoPluginWindow::loadButtonImages()
{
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

    for (const auto& entry : entries)
        buttonImages[static_cast<size_t> (entry.index)] = juce::ImageCache::getFromMemory (entry.data, entry.size);
}

void KrevoPluginWindow::initSequencerPanel()
{
    const auto stored = processor.sequencerSteps.load();
    const auto n = (stored < 1 || stored > SequencerWindow::numColumns) ? SequencerWindow::numColumns : stored;

    addAndMakeVisible (sequencerWindow);
    sequencerWindow.setBounds (146, 496, 645, 145);
    sequencerWindow.addChangeListener (this);
    for (int track = 0; track < SequencerWindow::numTracks; ++track)
        for (int step = 0; step < SequencerWindow::numColumns; ++step)
            sequencerWindow.setStep (track, step, processor.arpeggiator.steps[track][step].load());
    sequencerWindow.setNumSteps (n);

    addAndMakeVisible (stepsWindow);
    stepsWindow.setBounds (144, 519, 645, 20);
    stepsWindow.addChangeListener (this);
    stepsWindow.showStepCount (n);

    for (auto* label : { &patternLabel, &tempoLabel })
    {
        addAndMakeVisible (*label);
        label->setJustificationType (juce::Justification::centred);
        label->setFont (juce::Font (14.0f));
        label->setColour (juce::Label::textColourId, juce::Colour (0xffb5bac0));
        label->setInterceptsMouseClicks (false, false);
    }
    patternLabel.setBounds (158, 477, 85, 14);
    patternLabel.setText ("Patterns", juce::dontSendNotification);
    tempoLabel.setBounds (257, 477, 85, 14);
    tempoLabel.setText ("Tempo: 1/32", juce::dontSendNotification);

    buildPatternMenu();
    updateTempoMenu();

    addAndMakeVisible (panelDot);
    if (processor.sharedData != nullptr)
        panelDot.setImage (processor.sharedData->getImage (27));
    panelDot.setBounds (766, 407, 2, 1);
    panelDot.setInterceptsMouseClicks (false, false);

    startTimer (lockRestoreTimer, lockRestoreDelayMs);
}

void KrevoPluginWindow::initMorePopupMenu()
{
    // The options menu's items are added by its own builder; until then it opens empty.
    optionsMenu.clear();
}

void KrevoPluginWindow::buildPatternMenu()
{
    // The pattern menu's items are added by its own builder; until then it opens empty.
    patternMenu.clear();
}

void KrevoPluginWindow::updateTempoMenu()
{
    const auto rate = processor.currentRate.load();
    const auto triplet = processor.stepperTriplet.load();

    tempoMenu.clear();
    for (int row = 0; row < static_cast<int> (std::size (tempoRows)); ++row)
    {
        const auto& entry = tempoRows[row];
        const auto current = entry.rate == rate && entry.triplet == triplet;
        tempoMenu.addItem (firstTempoItemId + row, entry.item, true, current);
        if (current)
            tempoLabel.setText (juce::String ("Tempo: ") + entry.item, juce::dontSendNotification);
    }
}

void KrevoPluginWindow::refreshFromProcessor()
{
    for (int track = 0; track < SequencerWindow::numTracks; ++track)
        for (int step = 0; step < SequencerWindow::numColumns; ++step)
            sequencerWindow.setStep (track, step, processor.arpeggiator.steps[track][step].load());

    const auto count = processor.sequencerSteps.load();
    stepsWindow.showStepCount (count);
    sequencerWindow.setNumSteps (count);
    updateTempoMenu();
}

//======================================================================================================================
// Painting and the refresh

void KrevoPluginWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2c2c2d));
}

void KrevoPluginWindow::mouseDown (const juce::MouseEvent&)
{
}

void KrevoPluginWindow::timerCallback (int timerId)
{
    if (timerId == refreshTimer)
    {
        stepsWindow.showPlayhead (processor.arpeggiator.currentStep.load());
    }
    else if (timerId == lockRestoreTimer)
    {
        stopTimer (lockRestoreTimer);
    }
    else if (timerId == openGLCheckTimer)
    {
        checkOpenGL();
    }
}

//======================================================================================================================
// Settings

bool saveGlobalSettings (KrevoAudioProcessor& processor)
{
    auto& settings = processor.globalSettings;
    settings.loadProductSettings (true);

    settings.setProductDouble ("WindowSize", juce::jlimit (0.5, 2.0, processor.windowScale), false);
    const char* noteKeys[] = { "KickNote", "SnareNote", "HiHat1Note", "HiHat2Note", "CymbalNote" };
    for (int track = 0; track < KrevoAudioProcessor::numTracks; ++track)
        settings.setProductInt (noteKeys[track], processor.triggerNotes[static_cast<size_t> (track)], false);
    settings.setProductInt ("StartNote", processor.startNote.load(), false);
    settings.setProductInt ("StopNote", processor.stopNote.load(), false);
    settings.setProductInt ("StartWithKey", processor.startWithKey.load() ? 1 : 0, false);
    settings.setProductInt ("DetectNoteOff", processor.detectNoteOff.load() ? 1 : 0, false);
    settings.setProductInt ("ArpReset", processor.arpReset.load() ? 1 : 0, false);
    settings.setProductInt ("Velocity", processor.velocityEnabled ? 1 : 0, false);
    settings.setProductInt ("Dynamic", processor.velocityCurve, false);
    settings.setProductInt ("OneShot", processor.oneShot ? 1 : 0, false);
    settings.setProductDouble ("Brightness", processor.brightness, false);
    settings.setProductDouble ("Contrast", processor.contrast, false);

    return settings.saveProductSettings();
}
