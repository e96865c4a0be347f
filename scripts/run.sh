#!/usr/bin/env bash
# Builds Kestrova in build/ and starts it. When no meter is configured (no KESTROVA_COM<n> in
# the environment), the meter simulator is started first and COM1 is pointed at it.
# Arguments go to the simulator (for example --count 3400 or --sweep 1000:3000:20).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-deps.sh build
cmake -S . -B build -G Ninja -DKESTROVA_TESTS=OFF -DKESTROVA_BENCH=OFF >/dev/null
cmake --build build --target kestrova meter-sim

if env | grep -q '^KESTROVA_COM[0-9]*='; then
  exec build/kestrova
fi

log=$(mktemp)
build/meter-sim --stay "$@" >"$log" 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null; rm -f "$log"' EXIT
device=""
for _ in $(seq 50); do
  device=$(awk '$1 == "DEVICE" { print $2; exit }' "$log")
  [[ -n "$device" ]] && break
  kill -0 $sim 2>/dev/null || break
  sleep 0.1
done
[[ -n "$device" ]] || { echo "the meter simulator did not start:" >&2; cat "$log" >&2; exit 1; }
echo "Meter simulator on $device; COM1 points at it (KESTROVA_COM1)." >&2
KESTROVA_COM1=$device build/kestrova
