#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds Krevo and runs every test (headless: a virtual display is started).
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/setup.sh
bash scripts/build.sh -DKREVO_WERROR=ON
cd build
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --parallel "$(nproc)" --timeout 600
