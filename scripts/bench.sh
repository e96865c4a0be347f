#!/usr/bin/env bash
# Builds the benchmarks in Release in build-bench/ and runs them all; each prints its figures as
# a table. Figures only: nothing here passes or fails on time.
# Usage: scripts/bench.sh [loop_bench options, e.g. --minutes 10 --breakdown; see
#        build-bench/loop_bench --help]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-deps.sh test
build=${KESTROVA_BENCH_BUILD:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROVA_TESTS=OFF >/dev/null
cmake --build "$build" --target parser_bench store_bench loop_bench delay_bench features_bench meter-sim

echo "== machine"
echo "processors: $(nproc), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "memory: $(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)"
echo "kernel: $(uname -sr); load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "store folder file system: $(df -T "${TMPDIR:-/tmp}" | awk 'NR==2 {print $2}') (${TMPDIR:-/tmp})"

echo; echo "== parser_bench"
"$build/parser_bench"
echo; echo "== store_bench"
"$build/store_bench"
echo; echo "== delay_bench"
"$build/delay_bench"
echo; echo "== features_bench"
"$build/features_bench"
echo; echo "== loop_bench $*"
"$build/loop_bench" "$@"
