#pragma once

#include "core/KrevoAudioProcessor.h"
#include "core/OrvaneParameterBase.h"
#include "core/ParameterList.h"

#include <optional>

/** One of the 32 parameters: clamps and stores its value, drives the engine and formats its value, all chosen by
    its name. Voice settings and the mute and bypass switches take effect at once (they are safe from any thread);
    the master-chain stages belong to the audio thread, so those changes are handed to it for its next block. */
class KrevoAudioProcessor::OrvaneParameter final : public QuintelleOrvane::OrvaneParameterBase
{
public:
    OrvaneParameter (const juce::String& name, int index, KrevoAudioProcessor& owner, float defaultValue);

    /** Any thread: v is clamped to 0..1 (NaN is ignored), stored, and its effect applied or handed over. */
    void setValue (float newValue) override;
    juce::String getText (float value, int maximumLength) const override;

    /** The value whose text reads as the given text; text that is not a value of this parameter gives NaN, so
        that callers can tell a typo (and leave the value alone) from a text that reads as the current value. */
    float getValueForText (const juce::String& text) const override;

    /** The value for a text, or nothing when the text is not a value of this parameter. */
    [[nodiscard]] std::optional<float> valueForText (const juce::String& text) const;

    /** The clamped value the engine follows (the stored value also reads 1e-6 and less as 0). */
    [[nodiscard]] float getEngineValue() const noexcept { return engineValue.load (std::memory_order_relaxed); }
    [[nodiscard]] int getIndex() const noexcept { return index; }
    [[nodiscard]] const std::optional<krevo::ParameterInfo>& getInfo() const noexcept { return info; }

private:
    void applyVoiceEffect (float v) noexcept;

    KrevoAudioProcessor* processor;
    const int index;
    const std::optional<krevo::ParameterInfo> info;
    std::atomic<float> engineValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneParameter)
};
