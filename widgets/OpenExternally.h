#pragma once

#include <juce_core/juce_core.h>

namespace orvane
{
/** Opens a web address or a folder with the desktop's own handler (message thread).

    On Linux the target reaches xdg-open as a single argument with no shell in between, so nothing inside it
    (quotes, `$(...)`, semicolons) can run a command; xdg-open is looked up on PATH. Returns false when the target
    is empty or could look like an option, or when the handler could not be started. */
[[nodiscard]] bool openExternally (const juce::String& target);
} // namespace orvane
