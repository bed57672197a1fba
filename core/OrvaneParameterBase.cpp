/*
 * The value lives in an atomic float with relaxed ordering, so the host, editor and audio threads
 * can use it without a lock. The default and flags are fixed by the constructor.
 */
#include "core/OrvaneParameterBase.h"

#include <cmath>

namespace QuintelleOrvane
{
// The id is the index as decimal text, such as "7", with version hint 1.
OrvaneParameterBase::OrvaneParameterBase (int index, const juce::String& name, float defaultValueToUse, bool meta,
                                          bool isAutomatableParameter, bool isDiscreteParameter)
    : juce::AudioProcessorParameterWithID (juce::ParameterID (juce::String (index), 1), name),
      defaultValue (defaultValueToUse),
      value (defaultValueToUse),
      metaParameter (meta),
      automatable (isAutomatableParameter),
      discrete (isDiscreteParameter),
      parameterName (name)
{
}

OrvaneParameterBase::~OrvaneParameterBase() = default;

float OrvaneParameterBase::getValue() const
{
    return value.load (std::memory_order_relaxed);
}

void OrvaneParameterBase::setValue (float newValue)
{
    if (! std::isfinite (newValue))
        return;   // a host or file that sends NaN or inf leaves the value as it was

    // Values at or below 1e-6, negatives included, are stored as 0; values above 1 are kept as
    // they are.
    value.exchange (newValue <= 1.0e-6f ? 0.0f : newValue, std::memory_order_relaxed);
}

float OrvaneParameterBase::getDefaultValue() const { return defaultValue; }
int OrvaneParameterBase::getNumSteps() const { return juce::AudioProcessor::getDefaultNumParameterSteps(); }
bool OrvaneParameterBase::isDiscrete() const { return discrete; }
bool OrvaneParameterBase::isAutomatable() const { return automatable; }
bool OrvaneParameterBase::isMetaParameter() const { return metaParameter; }
} // namespace QuintelleOrvane
