#pragma once

#include "core/GlobalSettings.h"

namespace orvane::notificationWords
{
// The words the notification service, its panel and the top bar must agree on, with the maker's server and with
// the options menu that flips the switch. Stored documents and settings files use them: never change one alone.

/** Maker-wide settings key that turns the whole notification service on (1, the default) or off (0). */
inline constexpr const char* switchKey = GlobalSettings::notificationSwitchKey;

/** The notification document: its root tag and the two attributes read from it. */
inline constexpr const char* feedRootTag = "QUINTELLE_NOTIFICATION";
inline constexpr const char* feedVersionAttribute = "Version";
inline constexpr const char* feedTypeAttribute = "Type";

/** A whole word of the type that marks an announcement the user has not seen: it lights the bell's badge. */
inline constexpr const char* feedNewMarker = "new";

/** Words of an item's type that pick its icon; the first that the type contains wins. */
inline constexpr const char* downloadIconWord = "download";
inline constexpr const char* mehIconWord = "empty";

/** Type of the rows the top bar adds when there is nothing to show. */
inline constexpr const char* placeholderNotificationType = "empty";

/** errorText after a download that did not reach the server or got no usable reply. */
inline constexpr const char* downloadFailedText = "Could not reach the notification server.";
} // namespace orvane::notificationWords
