#!/usr/bin/env bash
# Pictures of every window of kestrova.exe (from the zip) under Wine 10 at 96, 120 and 144 dpi,
# to look at whether every text shows whole: the first run's message, the main window measuring
# a meter simulator on COM5, both calibration dialogs, the MQTT dialog, the trend, the message
# log (the meter unplugged while measuring) and the open-failure message.
# Usage: scripts/wine10-screenshots.sh [FOLDER]   (default build-windows/screenshots)
#   The pictures: FOLDER/<dpi>/<window>.png. Builds first with scripts/build-windows.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z "${KESTROVA_WINE10_SESSION:-}" ]]; then
  scripts/ensure-deps.sh windows
  scripts/ensure-deps.sh shoot
  exec scripts/wine10-run.sh "$0" "$@"
fi
out=$(mkdir -p "${1:-build-windows/screenshots}" && cd "${1:-build-windows/screenshots}" && pwd)
scripts/build-windows.sh >/dev/null
version=$(sed -n 's/^project(Kestrova VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
cmake -S . -B build-windows-host -G Ninja -DKESTROVA_GUI=OFF -DKESTROVA_TESTS=OFF \
  -DKESTROVA_BENCH=OFF >/dev/null
cmake --build build-windows-host --target meter-sim >/dev/null
simulator=$PWD/build-windows-host/meter-sim
zip=$PWD/dist/Kestrova-$version-win64.zip

# shellcheck source=scripts/wine10-desktop.sh
source scripts/wine10-desktop.sh
echo "Wine: $("$wine" --version)"
unzip -q "$zip" -d "$work/program"

# Each window that shows named like $1, pictured as $2.png; then $3 closes it (a key, or "none").
shoot() {
  local window
  if ! window=$(visible_named "$1"); then
    echo "$dpi dpi: no window \"$1\" for $2" >&2
    return 0
  fi
  sleep 1
  import -window "$window" "$out/$dpi/$2.png"
  [[ "$3" == none ]] || xdotool key --window "$window" "$3" 2>/dev/null || true
  wait_for "[[ -z \$(visible_window '$1') ]]" 5 || true
}

# Where the Start button is at $dpi, from its place at 96 dpi.
start() { click "$main" $((55 * dpi / 96)) $((102 * dpi / 96)); }

desktop_display 1280x1024x24
for dpi in 96 120 144; do
  mkdir -p "$out/$dpi"
  desktop_prefix "$dpi"
  rm -rf "$work/run" && mkdir -p "$work/run"
  "$simulator" --stay --quiet --count 1700 --noise 2 --link "$work/meter" >/dev/null 2>&1 &
  meter=$!
  helpers+=("$meter")
  wait_for "[[ -e '$work/meter' ]]" 10
  map_com_ports "5=$work/meter"
  for entry in "CommPort 5" "ZerodBmRange2 2519" "Minus40dBmRange2 913"; do
    "$wine" reg add "$settings\\Kestrova\\Settings" /v "${entry%% *}" /d "${entry#* }" /f \
      >/dev/null 2>&1
  done
  (cd "$work/run" && exec "$wine" "$work/program/kestrova.exe" >/dev/null 2>&1) &
  program=$!
  shoot '^Kestrova$' first-run-message Return
  main=$(visible_named "^Kestrova V$version\$")
  start
  sleep 2
  shoot "^Kestrova V$version\$" main-window none
  menu_item "$main" t q
  shoot '^Quick Calibration$' quick-calibration Escape
  menu_item "$main" t f
  shoot '^Full Calibration$' full-calibration alt+F4
  menu_item "$main" t m
  shoot 'MQTT' mqtt-dialog Escape
  menu_item "$main" t t
  shoot 'Trend' trend alt+F4
  start
  sleep 1
  kill "$meter"
  shoot 'Messages' message-log alt+F4
  # COM9, which has no device: the ninth item of the COM port menu.
  xdotool key --window "$main" alt+c 2>/dev/null || true
  sleep 0.3
  for _ in $(seq 8); do xdotool key --window "$main" Down 2>/dev/null || true; done
  xdotool key --window "$main" Return 2>/dev/null || true
  sleep 0.3
  start
  shoot '^Kestrova$' open-failure-message Return
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  echo "$dpi dpi: $(ls "$out/$dpi" | tr '\n' ' ')"
done
echo "pictures in $out"
