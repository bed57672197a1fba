#pragma once

#include "tools/krevo-host/HostTypes.h"

#include <string>

namespace krevo::host
{
/** Writes stereo audio as a WAV file: 24-bit PCM, or 32-bit float. False when the file cannot be written. */
bool writeWav (const std::string& path, const RenderedAudio& audio, bool asFloat);
} // namespace krevo::host
