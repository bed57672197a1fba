#pragma once

#include <cstddef>

namespace krevo::clap
{
/** A processor may implement this beside juce::AudioProcessor to tell whether a state it was given was applied.
    The CLAP layer then calls it instead of setStateInformation (main thread), answers the host with its result
    and asks the host to rescan the values only when the processor reported a changed value or a program change
    during the load. Processors without it keep the framework's call, which cannot report a failure, and are
    always rescanned. */
class StateLoadExtension
{
public:
    virtual ~StateLoadExtension() = default;

    /** Applies a complete state as getStateInformation wrote it, or nothing at all: false when the data is not
        such a state. */
    [[nodiscard]] virtual bool loadStateChecked (const void* data, size_t numBytes) = 0;
};
} // namespace krevo::clap
