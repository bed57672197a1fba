#pragma once

#include "core/GlobalSettings.h"
#include "editor/DragDropMidi.h"
#include "editor/LoadingOverlay.h"
#include "editor/OrvaneTopBox.h"
#include "editor/OrvaneTopNotificationAmount.h"
#include "editor/SequencerWindow.h"
#include "editor/SetPatternNameWindow.h"
#include "editor/SettingsWindow.h"
#include "editor/StepsWindow.h"
#include "widgets/AboutWindow.h"
#include "widgets/ComboboxSubmenu.h"
#include "widgets/NotificationWindow.h"
#include "widgets/OrvaneButton.h"
#include "widgets/OrvaneKnob.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <array>
#include <atomic>
#include <initializer_list>
#include <memory>
#include <vector>

class KrevoAudioProcessor;
class KrevoProcessorEditor;

/** Groups of product settings that one action of the musician changes. noteMapping is all the settings dialog
    holds: the voices' notes, the start and stop keys, the sequencer and velocity options. */
enum class ProductSettings
{
    windowSize,
    brightness,
    contrast,
    noteMapping
};

/** Writes the processor's values of the named settings, and only those, into the product settings file as it
    stands and saves it; returns whether the file was written. Message thread. */
bool saveGlobalSettings (KrevoAudioProcessor& processor, std::initializer_list<ProductSettings> changed);

/** The editor's content on its fixed 912 x 672 canvas: top bar, knob panel, step grid and bar, sequencer and
    track buttons. It mirrors the processor into its controls by polling (timer 0), restores the lock marks once
    after each layout (timer 1) and turns the user's actions into parameter writes and sequencer fields.
    Message thread. */
class KrevoPluginWindow final : public juce::Component,
                                public juce::Slider::Listener,
                                public juce::Button::Listener,
                                public juce::ChangeListener,
                                public juce::ActionListener,
                                public juce::MultiTimer,
                                public juce::OpenGLRenderer
{
public:
    static constexpr int refreshTimer = 0;
    static constexpr int lockRestoreTimer = 1;
    static constexpr int openGLCheckTimer = 2;
    static constexpr int lockRestoreDelayMs = 1000;
    static constexpr int openGLCheckIntervalMs = 250;
    static constexpr int openGLGraceMs = 2000;   // on screen this long without a context: paint without one
    static constexpr int numKnobs = 26;
    static constexpr int numVoiceKnobs = 20;      // the first 20 of knobList: volume, pan, pitch, decay per voice
    static constexpr int numTracks = SequencerWindow::numTracks;

    KrevoPluginWindow (KrevoAudioProcessor& processorToShow, KrevoProcessorEditor* owningEditor);
    ~KrevoPluginWindow() override;

    /** Decodes the top bar's eight picture pairs into buttonImages (entries 2..17). */
    void loadButtonImages();
    /** Lays out the top bar and the background; safe to repeat (after a skin re-render). */
    void initTopBar();
    /** Lays out the grid, the step bar, the panel buttons and the 26 knobs; always after initTopBar. */
    void initSequencerPanel();
    /** Rebuilds the options menu before it is shown. */
    void initMorePopupMenu();
    /** Rebuilds the pattern menu. */
    void buildPatternMenu();
    /** Shows the current rate in the tempo label and ticks it in the tempo menu. */
    void updateTempoMenu();

    //==================================================================================================================
    // Menus (bodies in KrevoPluginWindowMenus.cpp)

    /** A chosen pattern-menu item: 1..50 a listed pattern file, 101 Save, 102 Random, 110..114 Copy From,
        210..214 Paste To; 0 and other ids do nothing. */
    void handlePatternMenuResult (int itemId);
    /** A chosen tempo-menu item, 100 (BAR) .. 110 (1/32T); other ids leave the rate and untick every item. */
    void handleTempoMenuResult (int itemId);
    /** Sends a menu result to the handler of the opener it was shown from; 0 (dismissed) does nothing. */
    void menuResultCallback (int result, const juce::Button& opener);

    /** Shows the loading overlay and has the skin cache re-render with the processor's brightness and contrast;
        the overlay goes when the last requested render has been laid out. */
    void updateGraphics();
    /** Lays the top bar and panel out again from the re-rendered images and hides the overlay (message thread,
        or the cache's thread holding the message-thread lock). */
    void onGraphicsUpdated();

    // The options menu's item actions.
    void onOpenSettings();
    void onToggleFilter();
    void onCopyToClipboard();
    void onPasteFromClipboard();
    void onToggleNotifications();
    void onToggleLeftHandedMouse();
    void onToggleGpuAcceleration();
    void onSetBrightness (float value);
    void onSetContrast (float value);
    void onResetBrightnessContrast();
    void onWindowSize75();
    void onWindowSize100();
    void onWindowSize125();
    void onOpenMenuLink();
    void onShowAbout();

    /** Copies the pattern, step count, tempo label and parameter-bound controls from the processor, setting
        everything without notification. */
    void refreshFromProcessor();

    /** Brings one knob to its parameter's value without notification, unless it is held. */
    void syncKnobFromParameter (orvane::OrvaneKnob& knob);

    /** Saves the preset under the name the save dialog returned plus the preset extension (not doubled when the
        name ends in it); an existing file other than the one the dialog returned is replaced only after the user
        confirms. An empty file (dialog cancelled) does nothing. */
    void saveChosenPresetFile (const juce::File& chosen);

    /** Gives every knob that is not locked against it a random value in 0.00 .. 0.99 (steps of 0.01). */
    void randomizeKnobs();

    /** Rebuilds the processor's list of locked parameter names from the controls' lock flags. */
    void storeLockedParameters();

    /** The parameters a change of knob writes: the same kind on all five voices for a voice knob with shift
        held, else its own. */
    [[nodiscard]] std::vector<juce::AudioProcessorParameter*> parametersFor (const orvane::OrvaneKnob& knob,
                                                                            bool shiftHeld) const;

    /** Fills the notification panel from the service (or with a placeholder row) and shows it; with the
        maker-wide switch on, the unread badge is cleared. */
    void onShowNotifications();

    /** Whether an OpenGL context is attached to the window (it starts once the window is on screen). */
    [[nodiscard]] bool isOpenGLRequested() const noexcept { return openGLRequested; }
    /** Whether an attached OpenGL context has started drawing the window. */
    [[nodiscard]] bool isOpenGLActive() const noexcept { return openGLRequested && openGLStarted.load(); }

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void actionListenerCallback (const juce::String&) override;
    void buttonClicked (juce::Button*) override;
    void timerCallback (int timerId) override;
    void newOpenGLContextCreated() override;
    void renderOpenGL() override {}
    void openGLContextClosing() override {}

    orvane::LoadingOverlay loadingOverlay;
    SequencerWindow sequencerWindow;
    StepsWindow stepsWindow;
    AboutWindow aboutWindow;
    SetPatternNameWindow setPatternNameWindow;
    SettingsWindow settingsWindow;
    orvane::NotificationWindow notificationWindow { 300 };
    juce::ImageComponent background;
    juce::PopupMenu linksMenu, optionsMenu;
    std::array<juce::Image, 18> buttonImages;
    orvane::OrvaneTopBox presetTopBox, toolsTopBox;
    orvane::OrvaneTopNotificationAmount notificationAmount;
    orvane::ComboboxSubmenu presetBox;
    orvane::OrvaneButton logoButton, previousPresetButton, nextPresetButton, savePresetButton, deletePresetButton,
        randomizeButton, notificationsButton, optionsButton, bypassButton;
    std::vector<orvane::OrvaneKnob*> knobList;
    std::vector<orvane::OrvaneButton*> parameterButtonList;
    std::array<orvane::OrvaneKnob, numKnobs> knobs;
    juce::ImageComponent panelDot;
    juce::PopupMenu patternMenu, tempoMenu;
    juce::Label patternLabel, tempoLabel;
    orvane::OrvaneButton patternMenuButton, tempoMenuButton;
    orvane::OrvaneButton sequencerPowerButton, sequencerRunButton;
    std::array<orvane::OrvaneButton, numTracks> muteButtons, soloButtons, randomizeEveryCycleButtons,
        randomizeTrackButtons, clearTrackButtons;
    DragDropMidi dragDropMidi;
    std::array<bool, SequencerWindow::numColumns> patternClipboard {};
    bool patternClipboardFilled = false;   // Paste To stays disabled until a track was copied
    juce::StringArray patternNames;        // Load Pattern item n stands for entry n - 1
    orvane::GlobalSettings globalSettings;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::Random random;
    KrevoAudioProcessor& processor;
    KrevoProcessorEditor* editor = nullptr;
    juce::OpenGLContext openGLContext;

private:
    void setUpKnobs();
    void setUpPanelButtons();
    void restoreLocks();
    void setAllLocks (bool lock);
    void savePatternNamed (const juce::String& name);
    void onSavePreset();
    void onSavePresetFileChosen (const juce::FileChooser& chooser);
    void savePresetFile (const juce::File& file);
    void onDeletePreset();
    void onShowLinksMenu();
    void onShowOptionsMenu();
    void showMenuFor (juce::PopupMenu& menu, orvane::OrvaneButton& opener);
    void startOpenGL();
    void checkOpenGL();
    void turnOpenGLOff();
    void loadPresetFromBox();
    void setWindowScale (double scale);
    void attachOpenGL();
    /** Tells the musician that a choice was not saved, in the settings dialog's words. */
    void warnSettingsNotSaved();

    std::atomic<bool> openGLStarted { false };   // set on the context's own thread
    bool openGLRequested = false;

    // The knob being dragged and the parameters its drag began gestures on: its values and its end go to
    // exactly these, whatever shift does meanwhile.
    const orvane::OrvaneKnob* draggedKnob = nullptr;
    std::vector<juce::AudioProcessorParameter*> dragTargets;
    int openGLShowingMs = 0;
    juce::uint64 latestGraphicsRequest = 0;   // only the newest re-render's completion lays out and hides the overlay
    double lockRestoreDueMs = 0.0;              // the framework's timers may fire their first tick early

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KrevoPluginWindow)
};
