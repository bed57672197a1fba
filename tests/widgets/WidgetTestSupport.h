#pragma once

#include "core/OrvaneParameterBase.h"
#include "tests/support/MessageLog.h"
#include "tests/support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace krevo::test
{
/** A mouse event on c at pos, as the framework would deliver it with these buttons and keys. */
inline juce::MouseEvent mouseEventOn (juce::Component& c, juce::ModifierKeys mods, juce::Point<float> pos = { 5.0f, 5.0f })
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, pos, now, 1, false);
}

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
