#!/usr/bin/env bash
# Takes the README's screenshots on a virtual display, with the defaults a new user has (no
# settings yet, the meter simulator's own defaults): the main window measuring the simulator's
# constant count, or the trend window following its sweep.
# Usage: scripts/screenshot.sh [main|trend] [OUT.png]
#   (defaults: main, to docs/main-window.png; trend to docs/trend-window.png)
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-main}
case "$what" in
  main) out=${2:-docs/main-window.png}; title='Kestrova V'; seconds=4; show=(); level=() ;;
  trend) out=${2:-docs/trend-window.png}; title='Kestrova Trend'; seconds=45; show=(--show trend)
         level=(--sweep) ;;
  *) echo "usage: $0 [main|trend] [OUT.png]" >&2; exit 2 ;;
esac

scripts/ensure-deps.sh shoot
scripts/ensure-deps.sh test
# The driven program is built with the tests.
cmake -S . -B build -G Ninja -DKESTROVA_GUI=ON -DKESTROVA_TESTS=ON >/dev/null
cmake --build build --target kestrova-driven meter-sim

work=$(mktemp -d)
finish() {
  kill ${program:-} ${sim:-} 2>/dev/null || true
  wait ${program:-} ${sim:-} 2>/dev/null || true
  kill ${xvfb:-} 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT
display=":$((300 + RANDOM % 200))"
Xvfb "$display" -screen 0 1280x800x24 >/dev/null 2>&1 &
xvfb=$!

build/meter-sim --stay "${level[@]}" >"$work/sim.log" 2>&1 &
sim=$!
device=""
for _ in $(seq 50); do
  device=$(awk '$1 == "DEVICE" { print $2; exit }' "$work/sim.log")
  [[ -n "$device" ]] && break
  sleep 0.1
done
[[ -n "$device" ]] || { echo "the meter simulator did not start" >&2; exit 1; }

# An empty store and working folder: start-up writes Default.cal, and its message is answered.
mkdir -p "$work/config" "$work/run" "$work/runtime" && chmod 700 "$work/runtime"
(cd "$work/run" && DISPLAY=$display XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime \
  KESTROVA_COM1=$device exec "$OLDPWD/build/kestrova-driven" --print-boxes --start "${show[@]}" \
  >/dev/null 2>&1) &
program=$!
sleep "$seconds"
window=$(DISPLAY=$display xdotool search --name "$title" 2>/dev/null | head -n1 || true)
mkdir -p "$(dirname "$out")"
if [[ -n "$window" ]]; then
  DISPLAY=$display import -window "$window" "$out"
else
  DISPLAY=$display import -window root "$out"
fi
echo "saved $out"
