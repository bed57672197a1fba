#pragma once

#include <gtest/gtest.h>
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

/** A left press at p (in root's coordinates) on whichever child of root is there, as a click would start. */
inline void pressAt (juce::Component& root, juce::Point<int> p)
{
    auto* hit = root.getComponentAt (p);
    ASSERT_NE (hit, nullptr);
    hit->mouseDown (mouseEventOn (*hit, juce::ModifierKeys::leftButtonModifier, hit->getLocalPoint (&root, p).toFloat()));
}
} // namespace krevo::test
