#pragma once

#include <cstddef>

namespace krevo::clap
{
/** A processor may implement this beside juce::AudioProcessor to tell whether a state it was given was applied.
    The CLAP layer then calls it instead of setStateInformation (main thread) and answers the host with its
    result. Processors without it keep the framework's call, which cannot report a failure. */
class StateLoadExtension
{
public:
    virtual ~StateLoadExtension() = default;

    /** Applies a complete state as getStateInformation wrote it, or nothing at all: false when the data is not
        such a state. */
    [[nodiscard]] virtual bool loadStateChecked (const void* data, size_t numBytes) = 0;
};
} // namespace krevo::clap
