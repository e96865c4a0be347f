#!/usr/bin/env bash
# Builds Kestrova and its tests in build/ and runs the whole test suite.
# Extra arguments go to ctest (for example -R settings).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-deps.sh test
werror=OFF
[[ -n "${CI:-}" ]] && werror=ON
cmake -S . -B build -G Ninja -DKESTROVA_WERROR=$werror >/dev/null
cmake --build build
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
