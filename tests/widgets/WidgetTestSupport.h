#pragma once

#include "core/OrvaneParameterBase.h"
#include "tests/support/MessageLog.h"
#include "tests/support/MessagePump.h"
#include "tests/support/MouseEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace krevo::test
{
/** A parameter whose text is its value in percent; text that is not a number reads as the current value. */
class PercentParameter final : public QuintelleOrvane::OrvaneParameterBase
{
public:
    explicit PercentParameter (float value, float defaultValue = 0.5f)
        : OrvaneParameterBase (0, "Test Knob", defaultValue, false, true, false)
    {
        setValue (value);
    }

    juce::String getText (float v, int maximumLength) const override
    {
        return (juce::String (juce::roundToInt (v * 100.0f)) + "%").substring (0, maximumLength);
    }

    float getValueForText (const juce::String& text) const override
    {
        const auto t = text.trim().trimCharactersAtEnd ("%");
        return t.containsOnly ("0123456789.-") && t.isNotEmpty() ? t.getFloatValue() / 100.0f : getValue();
    }
};
} // namespace krevo::test
