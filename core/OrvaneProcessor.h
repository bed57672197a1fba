#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** The framework's abstract processor base: fixed answers to the host's queries, a bypass switch and the fields
    a processor shares with its editor. `juce::AudioProcessor` is a virtual base, so the most-derived class
    constructs it and declares the buses. */
class OrvaneProcessor : public virtual juce::AudioProcessor
{
public:
    OrvaneProcessor();
    ~OrvaneProcessor() override;

    /** Accepts (input, output) channel pairs (1, 1), (1, 2) and (2, 2) of the main buses. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    const juce::String getName() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    bool silenceInProducesSilenceOut() const override;
    double getTailLengthSeconds() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    bool hasEditor() const override;

    /** Switches the bypass on or off from any thread; the audio callback reads it at its next block. */
    virtual void setBypass (bool on) noexcept;
    [[nodiscard]] bool isBypassed() const noexcept { return bypassed.load (std::memory_order_relaxed); }

    /** Sets the locked parameter names and keeps the text form ("|"-joined) in step. Message thread. */
    void setLockedParameters (const juce::StringArray& names);

    std::atomic<bool> bypassed { false };          // any thread writes, audio thread reads once per block
    juce::String presetName;                       // message thread
    double windowScale = 1.0;                      // message thread, 0.5 .. 2.0
    float brightness = 0.0f;                       // message thread, -0.5 .. 0.5
    float contrast = 0.0f;                         // message thread, -0.5 .. 0.5
    juce::StringArray lockedParameters;            // message thread
    juce::String lockedParametersText;             // always lockedParameters joined with "|"
    double sampleRate = 44100.0;                   // set by prepareToPlay while audio is stopped
    int blockSize = 256;                           // set by prepareToPlay while audio is stopped
    juce::AudioBuffer<float> renderBuffer;         // audio thread and prepareToPlay only
    int guiRefreshMs = 38;
    bool leftHandedMouse = false;                  // message thread
    bool accelerateGui = false;                    // message thread

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneProcessor)
};
