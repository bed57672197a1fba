#pragma once

#include "tests/support/Sanitizers.h"

namespace krevo::test
{
/** What reading a worst-shape input may take. Generous for a loaded machine: the point is linear time (these shapes
    took minutes when the work grew with the square of the input), not speed; a sanitized build runs a few times
    slower. */
inline constexpr double worstShapeBoundMs = KREVO_TEST_SANITIZED ? 8000.0 : 2000.0;
} // namespace krevo::test
