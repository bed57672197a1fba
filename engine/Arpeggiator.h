#pragma once

#include "engine/DrumKit.h"
#include "engine/ReservedMidiBuffer.h"

#include <atomic>
#include <cstdint>
#include <functional>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

/** The step sequencer: a pattern of 5 tracks by up to 32 steps that, while running, turns into MIDI notes sample by
    sample, counting steps on its own or following the host's position. At every return to step 0 it can re-draw the
    tracks flagged for it and then sends a change message (from the message thread, never the audio thread).
    Pattern fields are atomics, so the editor and the state code may write them while audio runs. */
class Arpeggiator : public juce::ChangeBroadcaster, private juce::Timer
{
public:
    static constexpr int numTracks = krevo::numTracks;
    static constexpr int maxSteps = krevo::numSteps;
    static constexpr double defaultTempoBpm = 120.0; // used for a tempo of 0, below 0 or not a number
    static constexpr double minBarFraction = 1.0 / 128.0;
    static constexpr double maxBarFraction = 4.0;
    // The step length, not the tempo, is bounded: a host tempo is taken as given, since its positions move at it.
    // 32 samples keep every step's note-ons and note-offs apart and a block's notes within the host's MIDI buffer;
    // the upper bound keeps the phase arithmetic finite at any crawling tempo.
    static constexpr double minSamplesPerStep = 32.0;
    static constexpr double maxSamplesPerStep = 1.0e15;

    /** The live step count; every store is clamped to 1..32 (any thread). */
    class StepCount
    {
    public:
        explicit StepCount (int initial) noexcept : value (clampToRange (initial)) {}
        StepCount& operator= (int newCount) noexcept
        {
            value.store (clampToRange (newCount), std::memory_order_relaxed);
            return *this;
        }
        operator int() const noexcept { return value.load (std::memory_order_relaxed); }
        [[nodiscard]] static int clampToRange (int count) noexcept { return juce::jlimit (1, maxSteps, count); }

    private:
        std::atomic<int> value;
    };

    /** Written by the audio callback every block; switching it on arms a synced start, so the step under the
        host position plays even when the clock already stands on it. */
    class RunFlag
    {
    public:
        explicit RunFlag (std::atomic<bool>& startRequestToRaise) noexcept : startRequest (startRequestToRaise) {}
        RunFlag& operator= (bool shouldRun) noexcept
        {
            if (! shouldRun)
                running.store (false, std::memory_order_relaxed);
            else if (! running.exchange (true, std::memory_order_acq_rel))
                startRequest.store (true, std::memory_order_release);
            return *this;
        }
        operator bool() const noexcept { return running.load (std::memory_order_relaxed); }

    private:
        std::atomic<bool> running { false };
        std::atomic<bool>& startRequest;
    };

    Arpeggiator();
    ~Arpeggiator() override;

    /** The tempo used for a tempo from outside (the host's, or a caller's): 0, a negative tempo and values that
        are not finite give defaultTempoBpm; any other tempo is kept as it is. Any thread. */
    [[nodiscard]] static double saneTempoBpm (double tempoBpm) noexcept;

    /** Audio thread (or while audio is stopped). The tempo goes through saneTempoBpm and the step length is kept
        to minSamplesPerStep..maxSamplesPerStep; it is recomputed only when an argument changed. */
    void setTiming (double tempoBpm, double stepBarFraction, double newSampleRate) noexcept;

    /** Any thread: asks the audio thread to rewind at the start of its next block, so that the first sample it
        renders starts step 0 and the notes still sounding are released. */
    void reset() noexcept;

    /** Audio thread: aligns step and phase with the host position in quarter notes. */
    void syncToPosition (double ppqPosition) noexcept;

    /** Audio thread: while running, replaces the block's MIDI with the sequencer's notes. A run that starts
        within the block (a start key) passes its sample as firstSample, and one that ends within it (a stop key)
        passes its sample as numSamples; the clock stands still outside that stretch. */
    void generateMidi (juce::MidiBuffer& midi, int numSamples, int firstSample = 0) noexcept;

    /** Audio thread: as generateMidi, but keeps the events already in the buffer, which must all lie before
        firstSample, so that the stretches of one block go into one buffer in turn at a constant cost per note.
        Notes that do not fit into the buffer's reserved memory are left out. */
    void appendMidi (krevo::ReservedMidiBuffer& midi, int numSamples, int firstSample) noexcept;

    /** Audio thread: writes a note-off for every note still waiting for one, e.g. in the block the run stops. */
    void releaseSoundingNotes (juce::MidiBuffer& midi, int samplePosition) noexcept;

    /** Message thread: sends the change message that a re-draw on the audio thread asked for; a timer calls it. */
    void sendPendingChangeMessage();

    /** Replaces the clock-time seed of the re-draw (tests only; set before audio starts). */
    void setSeedSource (std::function<juce::int64()> newSeedSource) { seedSource = std::move (newSeedSource); }

    [[nodiscard]] double getSamplesPerStep() const noexcept { return samplesPerStep; }
    [[nodiscard]] double getPhase() const noexcept { return phase; }
    [[nodiscard]] bool isNoteSounding (int track) const noexcept { return noteSounding[juce::jlimit (0, numTracks - 1, track)]; }

private:
    std::atomic<bool> startRequested { false };   // declared before running, which refers to it

public:
    RunFlag running { startRequested };
    std::atomic<int> notes[numTracks];   // the kit's default notes until the processor maps others
    std::atomic<bool> steps[numTracks][maxSteps];   // track-major: [track][step]
    StepCount numSteps { maxSteps };
    std::atomic<int> currentStep { 0 };
    std::atomic<bool> randomizeEveryCycle[numTracks];

private:
    void timerCallback() override;
    void takeRequests() noexcept;
    void redraw() noexcept;
    // AddNote (const juce::MidiMessage&, int samplePosition) writes one note to wherever the caller wants it
    template <typename AddNote>
    void renderNotes (const AddNote& addNote, int numSamples, int firstSample) noexcept;
    template <typename AddNote>
    void startStep (const AddNote& addNote, int samplePosition) noexcept;
    template <typename AddNote>
    void releaseNotes (const AddNote& addNote, int samplePosition) noexcept;

    // audio thread
    double lastPosition = 0.0; // host position of the latest sync, in quarter notes
    double samplesSinceSync = 0.0; // rendered since; NaN once a free run leaves the clock's position unknown
    double syncQuartersPerSample = 0.0; // the tempo they were rendered at
    double clockWholeStep = 0.0; // the host's whole-step count of the step being played; NaN in a free run
    bool followsHost = false; // the block being rendered was synced to the host position
    int gateState = 0;
    double samplesPerStep = 22050.0;
    double phase = 0.0;
    double bpm = 0.0;
    double barFraction = 0.125;
    double sampleRate = 42.0;   // matches no real rate, so the first setTiming always computes
    double boundaryTolerance = 0.0; // samples; see setTiming
    bool noteSounding[numTracks] {};
    juce::Random random;
    bool stepStarted = false;
    bool armed = false;              // the next sync starts its step even when the clock already stands on it
    bool noteOffsPending = false;    // a reset left notes sounding; they end at the next block's start

    std::atomic<bool> resetRequested { true }; // a new clock starts its first run, free or synced, on step 0
    std::atomic<bool> changePending { false };
    std::function<juce::int64()> seedSource;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Arpeggiator)
};
