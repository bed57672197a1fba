#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace krevo::test
{
/** A small instrument whose output states what it was told, so tests can read host behaviour off the audio:
    while a note is held the left channel is the "Level" value and the right channel key / 128; with "Click" on
    and the host playing, the left channel is 1 on the first sample of every quarter note. "Pulse" is changed by
    the plug-in itself from a framework timer while "Heartbeat" is on, which proves that the message loop runs
    and that the plug-in's own changes reach the host. Built into KrevoTestSynth.clap. */
class TestSynthProcessor final : public juce::AudioProcessor,
                                 private juce::Timer
{
public:
    TestSynthProcessor();
    ~TestSynthProcessor() override;

    const juce::String getName() const override                     { return "Krevo Test Synth"; }
    bool acceptsMidi() const override                               { return true; }
    bool producesMidi() const override                              { return false; }
    double getTailLengthSeconds() const override                    { return 0.0; }
    bool hasEditor() const override                                 { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    int getNumPrograms() override                                   { return 1; }
    int getCurrentProgram() override                                { return 0; }
    void setCurrentProgram (int) override                           {}
    const juce::String getProgramName (int) override                { return {}; }
    void changeProgramName (int, const juce::String&) override      {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** "Click" as the editor's switch sets it. */
    [[nodiscard]] juce::AudioParameterFloat& clickParameter() const noexcept { return *click; }

    /** Editors deleted while this processor still named them its active editor: the wrapper did not let go first. */
    int editorsDeletedWhileActive = 0;

    /** When the last editor and the last processor were deleted, on one clock for the whole process: read after a
        plug-in is gone, they show in which order it tore the two down. */
    static inline std::atomic<int> teardownClock { 0 }, lastEditorDeletion { 0 }, lastProcessorDeletion { 0 };

private:
    void timerCallback() override;
    void renderSpan (juce::AudioBuffer<float>& buffer, int start, int end, double ppqAtStart, double quartersPerSample) noexcept;

    juce::AudioParameterFloat* level = nullptr;
    juce::AudioParameterFloat* click = nullptr;
    juce::AudioParameterFloat* heartbeat = nullptr;
    juce::AudioParameterFloat* pulse = nullptr;
    juce::String stateNote { "made by the test synth" };
    int heldKey = -1;                              // audio thread
    double rate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TestSynthProcessor)
};

/** The test synth's editor: a resizable panel of fixed aspect ratio (19:14, from 228 x 168 to 912 x 672) that
    shows "Level" as its colour and turns "Click" on and off when pressed, so a host's embedding, sizing and mouse
    input can be checked from outside. */
class TestSynthEditor final : public juce::AudioProcessorEditor
{
public:
    explicit TestSynthEditor (TestSynthProcessor& processor);
    ~TestSynthEditor() override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;

    static constexpr int defaultWidth = 456, defaultHeight = 336;

private:
    TestSynthProcessor& synth;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TestSynthEditor)
};
} // namespace krevo::test
