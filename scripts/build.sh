#!/usr/bin/env bash
# Configures and builds Krevo into build/ (Ninja, ccache when present). KREVO_BUILD_DIR names another folder and
# KREVO_BUILD_TARGETS limits the build to some targets, KREVO_BUILD_JOBS the parallel jobs; arguments go to CMake.
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_BASEDIR="$PWD"          # lets clones in other folders share the cache
export CCACHE_NOHASHDIR=1
build_dir="${KREVO_BUILD_DIR:-build}"
targets=()
[ -n "${KREVO_BUILD_TARGETS:-}" ] && read -r -a targets <<< "--target $KREVO_BUILD_TARGETS"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build_dir" --parallel "${KREVO_BUILD_JOBS:-$(nproc)}" "${targets[@]}"
