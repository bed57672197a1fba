#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds Krevo and runs every test (headless: a virtual display is started), then
# runs the thread tests (CTest label "tsan") again in a ThreadSanitizer build in build-tsan/.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/setup.sh
bash scripts/build.sh -DKREVO_WERROR=ON
(cd build && xvfb-run -a -s "-screen 0 2048x1536x24" ctest --output-on-failure --parallel "$(nproc)" --timeout 600)

# Only what the thread tests need; a race report stops the test at once and fails it.
KREVO_BUILD_DIR=build-tsan \
KREVO_BUILD_TARGETS=krevo_thread_tests \
    bash scripts/build.sh -DKREVO_WERROR=ON -DKREVO_SANITIZE=thread
cd build-tsan
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest -L tsan --no-tests=error --output-on-failure --parallel "$(nproc)" --timeout 600
