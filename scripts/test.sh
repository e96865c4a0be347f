#!/usr/bin/env bash
# Builds Kestrova and its tests in build/ and runs the whole test suite.
# Extra arguments go to ctest (for example -R settings).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-deps.sh test
werror=OFF
[[ -n "${CI:-}" ]] && werror=ON
# Every option the tests depend on is named, whatever an earlier configure of build/ left.
cmake -S . -B build -G Ninja -DKESTROVA_GUI=ON -DKESTROVA_TESTS=ON -DKESTROVA_WERROR=$werror \
  >/dev/null
cmake --build build
# A run that finds no test is a failure, not a pass.
QT_QPA_PLATFORM=offscreen ctest --test-dir build --no-tests=error --output-on-failure \
  -j "$(nproc)" "$@"
