#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace QuintelleOrvane
{
/** The framework's normalised 0..1 parameter, known to the host by the decimal text of its index.
    Abstract: the product class supplies the value texts and what a change does to the engine. */
class OrvaneParameterBase : public juce::AudioProcessorParameterWithID
{
public:
    OrvaneParameterBase (int index, const juce::String& name, float defaultValue, bool meta, bool automatable,
                         bool discrete);
    ~OrvaneParameterBase() override;

    /** Any thread. */
    float getValue() const override;

    /** Any thread: stores the value atomically; 1e-6 or less is stored as 0, NaN and inf are ignored. */
    void setValue (float newValue) override;

    float getDefaultValue() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isAutomatable() const override;
    bool isMetaParameter() const override;

protected:
    const float defaultValue;
    std::atomic<float> value;
    const bool metaParameter;
    const bool automatable;
    const bool discrete;
    const juce::String parameterName;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneParameterBase)
};
} // namespace QuintelleOrvane
