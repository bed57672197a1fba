#!/usr/bin/env bash
# Sets up a Debian 12 machine and builds Krevo.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/setup.sh
bash scripts/build.sh
echo "Built Krevo in $PWD/build."
