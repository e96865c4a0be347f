#!/usr/bin/env bash
# Takes the README's screenshots: Kestrova measuring the meter simulator's sweep on a virtual
# display, its main window or its trend window.
# Usage: scripts/screenshot.sh [main|trend] [OUT.png]
#   (defaults: main, to docs/main-window.png; trend to docs/trend-window.png)
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-main}
case "$what" in
  main) out=${2:-docs/main-window.png}; title='Kestrova V'; seconds=4; show=() ;;
  trend) out=${2:-docs/trend-window.png}; title='Kestrova Trend'; seconds=45; show=(--show trend) ;;
  *) echo "usage: $0 [main|trend] [OUT.png]" >&2; exit 2 ;;
esac

scripts/ensure-deps.sh shoot
scripts/ensure-deps.sh build
cmake -S . -B build -G Ninja >/dev/null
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

# A slow sweep over the quick line's 40 dB, with a little noise.
build/meter-sim --stay --sweep 913:2519:20 --noise 3 >"$work/sim.log" 2>&1 &
sim=$!
device=""
for _ in $(seq 50); do
  device=$(awk '$1 == "DEVICE" { print $2; exit }' "$work/sim.log")
  [[ -n "$device" ]] && break
  sleep 0.1
done
[[ -n "$device" ]] || { echo "the meter simulator did not start" >&2; exit 1; }

mkdir -p "$work/config/Kestrova" "$work/run" "$work/runtime" && chmod 700 "$work/runtime"
# A quick calibration of Range 2 so that the level reads sensibly, and a calibration file so that
# start-up asks nothing.
printf '[Settings]\nZerodBmRange2=2519\nMinus40dBmRange2=913\n' >"$work/config/Kestrova/Kestrova.ini"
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
