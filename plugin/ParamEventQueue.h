#pragma once

#include "plugin/ClapAbi.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace krevo::clap
{
/** One parameter change made by the plug-in itself, on its way to the host. */
struct PendingParamEvent
{
    uint16_t type = CLAP_EVENT_PARAM_VALUE;   // CLAP_EVENT_PARAM_VALUE, _GESTURE_BEGIN or _GESTURE_END
    clap_id id = CLAP_INVALID_ID;
    double value = 0.0;
};

/** Fixed-capacity queue of the plug-in's own parameter changes. Any thread may push (pushers are serialised by a
    spin lock held for a few instructions); one consumer at a time pops: the audio thread in process, or the thread
    the host calls flush on, which the standard never runs at the same time. Never allocates. */
class ParamEventQueue final
{
public:
    ParamEventQueue() = default;

    /** Any thread. False when the queue is full; the caller then asks the host to rescan the values. */
    bool push (const PendingParamEvent& event) noexcept
    {
        const juce::SpinLock::ScopedLockType pushLock (pushers);
        const auto scope = fifo.write (1);

        if (scope.blockSize1 + scope.blockSize2 != 1)
            return false;

        slots[static_cast<size_t> (scope.blockSize1 == 1 ? scope.startIndex1 : scope.startIndex2)] = event;
        return true;
    }

    /** Consumer thread: hands each waiting event to `deliver` in order and stops at the first it refuses, which
        stays queued for the next call. */
    template <typename Deliver>
    void drain (Deliver&& deliver) noexcept
    {
        while (fifo.getNumReady() > 0)
        {
            int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
            fifo.prepareToRead (1, start1, size1, start2, size2);

            if (size1 + size2 != 1)
                return;

            if (! deliver (slots[static_cast<size_t> (size1 == 1 ? start1 : start2)]))
                return;

            fifo.finishedRead (1);
        }
    }


    static constexpr int capacity = 4096;

private:
    juce::AbstractFifo fifo { capacity };
    std::array<PendingParamEvent, static_cast<size_t> (capacity)> slots {};
    juce::SpinLock pushers;
};
} // namespace krevo::clap
