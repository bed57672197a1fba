#pragma once

// The action messages the editor's dialogs send to the main window, which compares them for exact equality.

namespace krevo::actionMessages
{
/** The settings dialog's Save: its values are ready to be copied into the instance. */
inline constexpr const char* settingsUpdated = "SettingsUpdated";
/** The pattern-name dialog confirmed a name that may be used as a pattern file name. */
inline constexpr const char* savePatternButtonClicked = "SavePatternButtonClicked";
} // namespace krevo::actionMessages
