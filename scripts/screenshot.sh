#!/usr/bin/env bash
# Takes the README's screenshot: Kestrova measuring the meter simulator, on a virtual display.
# Usage: scripts/screenshot.sh [OUT.png]   (default docs/main-window.png)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/main-window.png}

scripts/ensure-deps.sh shoot
scripts/ensure-deps.sh build
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target kestrova-driven meter-sim

work=$(mktemp -d)
trap 'kill ${sim:-} ${xvfb:-} 2>/dev/null; rm -rf "$work"' EXIT
display=":$((300 + RANDOM % 200))"
Xvfb "$display" -screen 0 640x480x24 >/dev/null 2>&1 &
xvfb=$!

build/meter-sim --stay --sweep 2200:2600:20 --noise 3 >"$work/sim.log" 2>&1 &
sim=$!
device=""
for _ in $(seq 50); do
  device=$(awk '$1 == "DEVICE" { print $2; exit }' "$work/sim.log")
  [[ -n "$device" ]] && break
  sleep 0.1
done
[[ -n "$device" ]] || { echo "the meter simulator did not start" >&2; exit 1; }

mkdir -p "$work/config" "$work/run" "$work/runtime" && chmod 700 "$work/runtime"
# A quick calibration of Range 2 so that the level reads sensibly.
mkdir -p "$work/config/Kestrova"
printf '[Settings]\nZerodBmRange2=2519\nMinus40dBmRange2=913\n' >"$work/config/Kestrova/Kestrova.ini"
(cd "$work/run" &&
  DISPLAY=$display XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime KESTROVA_COM1=$device \
  "$OLDPWD/build/kestrova-driven" --start-then-close 6000 >/dev/null 2>&1 &)
# Start-up writes Default.cal on its first run and says so; answer that box.
sleep 1.5
box=$(DISPLAY=$display xdotool search --onlyvisible --name . 2>/dev/null | tail -n1 || true)
[[ -n "$box" ]] && DISPLAY=$display xdotool key --window "$box" Return 2>/dev/null || true
sleep 3
window=$(DISPLAY=$display xdotool search --name 'Kestrova V' 2>/dev/null | head -n1 || true)
mkdir -p "$(dirname "$out")"
if [[ -n "$window" ]]; then
  DISPLAY=$display import -window "$window" "$out"
else
  DISPLAY=$display import -window root "$out"
fi
echo "saved $out"
