#pragma once

#include <cstdint>

namespace krevo::clap
{
/** The largest block the adapter hands the processor it wraps: prepareToPlay is never told more, and longer host
    blocks reach processBlock in pieces of at most this many samples. The processor sizes its own buffers by it.
    Only a plain constant lives here, so the processor can read it without knowing the adapter. */
inline constexpr uint32_t maximumBlockSamples = 8192;
} // namespace krevo::clap
