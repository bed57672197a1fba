#pragma once

namespace orvane
{
// The action messages a control sends its owner; the window compares against these same texts.
inline constexpr const char* lockUpdateMessage = "LockParameterUpdate";   // a control's own lock changed
inline constexpr const char* lockAllMessage = "LockParameterAll";
inline constexpr const char* unlockAllMessage = "unLockParameterAll";
inline constexpr const char* knobEnteredMessage = "OrvaneKnobName";       // the mouse entered a knob
} // namespace orvane
