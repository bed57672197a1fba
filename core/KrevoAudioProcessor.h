#pragma once

#include "core/Clipboard.h"
#include "core/GlobalSettings.h"
#include "core/OrvaneProcessor.h"
#include "core/ParameterList.h"
#include "engine/Arpeggiator.h"
#include "engine/AudioBufferOps.h"
#include "engine/DriveStage.h"
#include "engine/LinearRamp.h"
#include "engine/PlateReverb.h"
#include "engine/RampedStateVariableFilter.h"
#include "engine/ReservedMidiBuffer.h"
#include "engine/SimpleComp.h"
#include "plugin/NoteChokeExtension.h"
#include "plugin/StateLoadExtension.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

namespace QuintelleOrvane
{
class ClapSynth;
}

namespace krevo
{
class SampleBanks;
}

class SharedData;

/** The plug-in's processor: five drum synthesisers, the step-sequencer clock, the master chain, the 32 parameters
    and the host state. Created once per instance through createPluginFilter.

    Threads: the host's audio thread runs processBlock only; everything else is the message thread (or the host's
    main thread) unless a comment says otherwise. Fields the editor and the audio thread share are atomics; the
    parameters hand their engine effects to the audio thread, which applies them at the start of its next block. */
class KrevoAudioProcessor final : public OrvaneProcessor,
                                  public krevo::clap::StateLoadExtension,
                                  public krevo::clap::NoteChokeExtension,
                                  public juce::ChangeListener,
                                  public juce::ChangeBroadcaster
{
public:
    class OrvaneParameter;

    static constexpr int numTracks = krevo::numTracks;
    static constexpr int numSteps = krevo::numSteps;
    static constexpr int numEffectSets = 6;
    /** Step rates "CurrentRate" may name: 0 (whole bar) to 5 (1/32). */
    static constexpr int numRates = 6;

    /** The root element of host states, presets and clipboard text. */
    static constexpr const char* stateTag = "Krevo_SETTINGS";

    /** The attribute of step `step` of `track` in states and presets, such as "KickStep0". */
    [[nodiscard]] static juce::String stepAttribute (int track, int step);

    KrevoAudioProcessor();
    ~KrevoAudioProcessor() override;

    //==================================================================================================================
    // Host-facing operations

    /** No input bus; a main output of one or two channels. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    bool hasEditor() const override;
    juce::int32 getAAXPluginIDForMainBusConfig (const juce::AudioChannelSet& mainInputLayout,
                                                const juce::AudioChannelSet& mainOutputLayout,
                                                bool idForAudioSuite) const override;
    void prepareToPlay (double newSampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    /** Silences every voice at once and clears the master chain's filter, compressor, drive and reverb state; the
        pattern and the sequencer position stay. Runs while no block renders (audio thread under the callback
        lock, or while audio is stopped). */
    void reset() override;
    /** MIDI All Sound Off (controller 120, any channel) silences every voice at the start of the block, before
        the clock may replace the block's MIDI with its own; the sequencer runs on. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    /** The host's choke: every voice playing key (every voice for -1) fades out within a few milliseconds. The kit
        answers every channel alike, so the channel does not narrow it. The sequencer runs on. */
    void chokeNotes (int channel, int key) noexcept override;

    /** Message thread: the clock re-drew its pattern. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    juce::AudioProcessorEditor* createEditor() override;
    void getStateInformation (juce::MemoryBlock& destination) override;
    /** As loadStateChecked, for hosts that do not ask for the result. */
    void setStateInformation (const void* data, int sizeInBytes) override;
    /** Applies a host state (the framework's binary framing around one state element) or, when the framing, the
        text or the root element is not a complete state, nothing; returns whether it was applied. */
    [[nodiscard]] bool loadStateChecked (const void* data, size_t numBytes) override;

    //==================================================================================================================
    // Drum kit

    void createSynths();
    void loadSamples();
    void buildSounds();

    /** Each stores the option and passes it to every voice; the voices take it from any thread. */
    void setVelocityEnabled (double value);
    void setVelocityCurve (int curve);
    void setOneShot (bool on);

    /** Re-roots a track: its trigger note, the root note of its sounds and the clock's note (message thread). */
    void setTriggerNote (int track, int note);

    [[nodiscard]] QuintelleOrvane::ClapSynth* getSynth (int track) const noexcept;

    //==================================================================================================================
    // Host state

    /** The state element with the parameters, the pattern and the sequencer fields (no preset name or locks). */
    [[nodiscard]] std::unique_ptr<juce::XmlElement> createStateXml();

    /** Applies a state element; null or an element with another tag changes nothing and gives false. With
        respectLocks, locked parameters and "Bypass" keep their values. When any parameter changes, the host is
        asked once, after the callback lock is released, to read all values again (a program change): a load
        is not the user's hand on a control, so it makes no gesture and no value report of its own. */
    bool applyStateXml (const juce::XmlElement* element, bool respectLocks);

    /** Message thread: the musician changed something the host state keeps that is not a parameter (steps,
        sequencer fields, locks, the preset name, a preset load); the host then counts its project as modified.
        Never called for what the host itself does (state loads, automation, transport, notes). */
    void reportStateEdit();

    //==================================================================================================================
    // Files, clipboard and machine-wide options (bodies in KrevoAudioProcessorPresets.cpp and
    // KrevoAudioProcessorSettings.cpp)

    /** Applies the note mapping, sequencer, velocity and display options kept in the settings files. */
    void loadGlobalSettings();
    /** Loads "Init.zqp" from the presets folder, or sets every parameter to its default when none loads. */
    void loadInitPreset();
    /** Writes the state element; a failure (also a file that does not read back as a preset) says why. */
    [[nodiscard]] juce::Result savePreset (const juce::File& file);
    /** Applies a preset file, keeping locked parameters and "Bypass"; presetName becomes the path only when the
        file was applied, and a failure changes nothing. */
    juce::Result loadPreset (const juce::String& fullPath);
    void copyStateToClipboard();
    /** Applies the clipboard's state element to everything, locked parameters and "Bypass" included; false, and
        nothing changed, when the clipboard holds no state element. */
    [[nodiscard]] bool pasteStateFromClipboard();

    /** The current preset as a file that may be saved over or moved to the Trash: only a preset file inside the
        presets folder. presetName may come from a host project and point anywhere; it is then only shown. */
    [[nodiscard]] std::optional<juce::File> getCurrentPresetFile();

    /** Writes the pattern to a file directly inside the pattern folder (GlobalSettings::getPatternFile); other
        paths, and writes that fail, give a failure whose message can be shown as it is. */
    [[nodiscard]] juce::Result savePattern (const juce::File& file);
    /** Reads steps, rate and triplet switch from a pattern file (any root tag) into the processor and the stored
        step count into sequencerSteps, which the caller makes live; a file that does not parse changes nothing. */
    juce::Result loadPattern (const juce::String& fullPath);

    //==================================================================================================================
    // Audio

    /** Renders the five synthesisers and the master chain into channels 0 and 1 of buffer (audio thread). */
    void renderVoicesAndEffects (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                                 int numSamples) noexcept;

    /** Applies the engine effects of parameter changes made since the last call. Audio thread, or any thread while
        no audio runs (construction, prepareToPlay, tests). */
    void applyParameterChanges() noexcept;

    /** Called by a parameter after its value changed (any thread). */
    void markParameterChanged (int index) noexcept;

    /** Value of parameter index (0..31) from any thread. */
    [[nodiscard]] float getParameterValue (int index) const noexcept;

    /** The clock's notes of the last block rendered, at their samples; empty when the clock did not run in it.
        Within the stretches the clock runs in, the voices play these instead of the host's notes. Audio thread, or
        between blocks. */
    [[nodiscard]] const juce::MidiBuffer& getClockNotes() const noexcept { return clockNotes; }

    /** Message thread: the editor's Run button. Starts a free run (switching the sequencer's power on) or stops
        the run, rewinding the clock when "Reset at every start" is on; returns whether the power was switched on,
        which the host state keeps. */
    bool startOrStopRun (bool run);

    /** Step length in bars for a rate index and triplet switch, or nothing for a combination without one. */
    [[nodiscard]] static std::optional<double> stepFractionFor (int rate, bool triplet) noexcept;

    //==================================================================================================================
    // Editor and UI services, which live in libraries that depend on this one

    /** Installed once per process by the UI libraries; each may be null. */
    struct UiFactories
    {
        juce::AudioProcessorEditor* (*createEditor) (KrevoAudioProcessor&) = nullptr;
        std::unique_ptr<juce::LookAndFeel> (*createLookAndFeel)() = nullptr;
        std::shared_ptr<void> (*createNotifications) (KrevoAudioProcessor&) = nullptr;
        void (*refreshNotifications) (KrevoAudioProcessor&) = nullptr;
    };

    static void setUiFactories (const UiFactories& factories) noexcept;
    /** The factories installed so far, so that each UI library can add its own and keep the others. */
    [[nodiscard]] static UiFactories getUiFactories() noexcept;

    //==================================================================================================================
    // Fields, in declared order. Sequencer and option fields the editor reads and writes directly.

    std::array<OrvaneParameter*, krevo::numParameters> parameters {};   // owned by the processor's parameter list
    juce::WavAudioFormat wavFormat;
    std::shared_ptr<const krevo::SampleBanks> sampleBanks;             // decoded once per process; outlives the sounds
    std::array<std::unique_ptr<QuintelleOrvane::ClapSynth>, numTracks> synths;
    std::array<std::unique_ptr<juce::AudioFormatReader>, krevo::numSampleSlots> sampleReaders;
    LinearRamp masterGainRamp;                                         // audio thread after construction
    int voicesPerSynth = 16;
    bool velocityEnabled = false;                                      // message thread
    int velocityCurve = 0;                                             // message thread
    bool oneShot = true;                                               // message thread
    std::atomic<bool> filterEnabled { true };
    std::atomic<double> bpm { 120.0 };                                 // written by the audio thread
    std::array<std::atomic<bool>, numTracks> trackMuted {};
    std::array<int, numTracks> triggerNotes {};                        // message thread; see setTriggerNote
    std::atomic<int> startNote { 72 };
    std::atomic<int> stopNote { 74 };
    std::atomic<int> currentRate { 3 };
    std::atomic<double> barFraction { 0.125 };
    std::atomic<bool> stepperTriplet { false };
    std::atomic<bool> sequencerPower { true };
    std::atomic<bool> sequencerRunning { false }; // written last by startOrStopRun
    std::atomic<bool> freeRunning { false };
    std::atomic<bool> startedByKey { false };
    std::atomic<bool> startWithKey { false };
    std::atomic<bool> detectNoteOff { false };
    std::atomic<bool> arpReset { true };
    std::atomic<int> sequencerSteps { numSteps };                      // stored count, always 1..32
    Arpeggiator arpeggiator;
    bool patternChanged = false;                                       // message thread

    orvane::GlobalSettings globalSettings;                              // message thread
    juce::AudioBuffer<float> effectBuffer;                             // audio thread and prepareToPlay
    std::array<PlateReverb, numEffectSets> plateReverbs;
    LinearRamp reverbLevelRamp;                                        // audio thread after construction
    std::array<chunkware_simple::SimpleComp, numEffectSets> compressors;
    std::array<RampedStateVariableFilter, numEffectSets> masterFilters;
    std::array<DriveStage, numEffectSets> driveStages;
    std::shared_ptr<void> notifications;                               // the notification service, opaque here
    std::unique_ptr<juce::LookAndFeel> lookAndFeel;
    std::shared_ptr<SharedData> sharedData;

private:
    void createParameters();
    void setUpEffects();
    void resizeInternalBuffers (int numSamples);
    /** Runs the clock over the block into clockNotes; returns the notes the voices play: the host's events where
        the clock does not run and the clock's where it does. */
    const juce::MidiBuffer& updateSequencer (const juce::MidiBuffer& midi, bool hostPlaying, double ppqPosition,
                                             int numSamples) noexcept;
    void stopSequencer() noexcept;
    void renderMono (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi, int numSamples) noexcept;
    void applyParameterEffect (int index) noexcept;

    /** "CurrentRate" of a state, preset or pattern file; a missing, unreadable or unknown rate gives 2 (1/4). */
    [[nodiscard]] static int rateFrom (const juce::XmlElement& element);

    /** Seam filled by the settings code: takes the process-wide skin-image cache into sharedData. */
    void acquireSharedData();

    /** Seams filled by the UI libraries through UiFactories. */
    void createNotificationService();
    void startNotificationService();

    std::atomic<std::uint32_t> pendingParameterChanges { 0 };         // one bit per parameter
    // audio thread; sized with the internal buffers
    krevo::ReservedMidiBuffer chunkMidi; // the events of one render chunk
    krevo::ReservedMidiBuffer clockNotes, voiceNotes;
    AudioBufferOps bufferOps;
    krevo::Clipboard clipboard;                                        // message thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KrevoAudioProcessor)
};

/** The processor factory the CLAP layer calls once per instance. */
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

// Users of the processor reach the parameters' full interface through this header.
#include "core/OrvaneParameter.h"
