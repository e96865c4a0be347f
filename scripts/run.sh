#!/usr/bin/env bash
# Builds Kestrova in build-run/ and starts it in the user's own working folder
# ($XDG_DATA_HOME/Kestrova, by default ~/.local/share/Kestrova), where Default.cal and the
# calibration files live. When no meter is configured, the meter simulator is started first and
# the COM port the settings name (COM1 when they name none) is pointed at it.
# Arguments go to the simulator (for example --count 566 or --sweep 266:766:20).
set -euo pipefail
cd "$(dirname "$0")/.."
checkout=$PWD

scripts/ensure-deps.sh build
# A folder of its own: the tests' build/ keeps its options whatever order the two commands run in.
cmake -S . -B build-run -G Ninja -DKESTROVA_GUI=ON -DKESTROVA_TESTS=OFF -DKESTROVA_BENCH=OFF \
  >/dev/null
cmake --build build-run --target kestrova meter-sim
program=$checkout/build-run/kestrova

data_home=${XDG_DATA_HOME:-}
[[ "$data_home" == /* ]] || data_home=$HOME/.local/share
config_home=${XDG_CONFIG_HOME:-}
[[ "$config_home" == /* ]] || config_home=$HOME/.config
work=$data_home/Kestrova
mkdir -p "$work"
cd "$work"

# The first value of KEY in the [Settings] group of the program's settings file, as the program
# reads it: names in any case, lines ending in CR LF, LF or CR, the value maybe quoted.
setting() {
  local file=$config_home/Kestrova/Kestrova.ini
  [[ -r "$file" ]] || return 0
  awk -v key="$(tr '[:upper:]' '[:lower:]' <<<"$1")" 'BEGIN { RS = "\r\n|\r|\n" }
    /^[ \t]*\[/ { group = tolower($0); gsub(/^[ \t]*\[[ \t]*|[ \t]*\][ \t]*$/, "", group)
                  inside = group == "settings"; next }
    inside && (equals = index($0, "=")) > 0 {
      name = tolower(substr($0, 1, equals - 1)); gsub(/^[ \t]+|[ \t]+$/, "", name)
      if (name != key) next
      value = substr($0, equals + 1); gsub(/^[ \t]+|[ \t]+$/, "", value)
      if (value ~ /^".*"$/) value = substr(value, 2, length(value) - 2)
      print value; exit
    }' "$file"
}

# The COM port the program will open: the leading number of "CommPort" (blanks dropped) rounded
# to even, as the program reads it; COM1 when there is none or it is no menu item.
port=$(setting CommPort | tr -d ' \t' | awk '{ printf "%.0f", $0 + 0 }')
[[ "$port" =~ ^[0-9]{1,2}$ && "$port" -ge 1 && "$port" -le 16 ]] || port=1

# A meter named in the environment or in the settings for that port is used as it is.
if env | grep -q '^KESTROVA_COM[0-9]*=' || [[ -n "$(setting "PortCOM$port")" ]]; then
  exec "$program"
fi

log=$(mktemp)
"$checkout/build-run/meter-sim" --stay "$@" >"$log" 2>&1 &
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
echo "Meter simulator on $device; COM$port points at it (KESTROVA_COM$port)." >&2
echo "Working folder: $work" >&2
env "KESTROVA_COM$port=$device" "$program"
