#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds Krevo and runs every test (headless: a virtual display is started), then
# runs the thread tests (CTest label "tsan") again in a ThreadSanitizer build in build-tsan/, and the tests that feed
# Krevo input from outside or claim only not to crash (label "asan") in an AddressSanitizer and
# UndefinedBehaviorSanitizer build in build-asan/.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/setup.sh
bash scripts/build.sh -DKREVO_WERROR=ON
(cd build && xvfb-run -a -s "-screen 0 2048x1536x24" ctest --output-on-failure --parallel "$(nproc)" --timeout 600)

# Only what the thread tests need; a race report stops the test at once and fails it. The clipboard's owner thread
# is among them, so they get a virtual display too.
KREVO_BUILD_DIR=build-tsan \
KREVO_BUILD_TARGETS=krevo_thread_tests \
    bash scripts/build.sh -DKREVO_WERROR=ON -DKREVO_SANITIZE=thread
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    xvfb-run -a -s "-screen 0 2048x1536x24" \
    ctest -L tsan --no-tests=error --output-on-failure --parallel "$(nproc)" --timeout 600)

# Only what the outside-input tests need; a bad access or undefined behaviour stops the test at once and fails it.
# Leaks are not looked for: the system libraries loaded on demand (curl, fonts, X) keep memory until the end.
KREVO_BUILD_DIR=build-asan \
KREVO_BUILD_TARGETS=krevo_asan_tests \
    bash scripts/build.sh -DKREVO_WERROR=ON -DKREVO_SANITIZE=address,undefined
(cd build-asan && ASAN_OPTIONS="halt_on_error=1 detect_leaks=0" UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
    xvfb-run -a -s "-screen 0 2048x1536x24" \
    ctest -L asan --no-tests=error --output-on-failure --parallel "$(nproc)" --timeout 600)
