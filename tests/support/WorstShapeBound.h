#pragma once

#include "tests/support/Sanitizers.h"

#include <ctime>

namespace krevo::test
{
/** The CPU time this process has used so far, in ms. Unlike the wall clock it stands still while other work on the
    machine has the cores, so a bound on it holds on a loaded machine; it counts every thread of the process, so
    work handed to a helper thread is counted too. */
[[nodiscard]] inline double processCpuMs() noexcept
{
    timespec now {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) * 1000.0 + static_cast<double> (now.tv_nsec) / 1.0e6;
}

/** The CPU time (processCpuMs) reading or refusing a worst-shape or hostile input may take. The point is linear
    time, not speed: such shapes took minutes when the work grew with the square of the input, while a linear reader
    takes well under a second; a sanitized build runs several times slower, and cores shared with other work run
    slower per instruction too. */
inline constexpr double worstShapeBoundMs = KREVO_TEST_SANITIZED ? 60000.0 : 15000.0;
} // namespace krevo::test
