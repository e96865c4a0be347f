#!/usr/bin/env bash
# Runs the Windows build's tests under Wine 10, in a new Wine prefix in a temporary folder that
# is removed afterwards: the core suites and the registry store (ctest), the COM port names with
# COM1 to COM16 mapped to meter simulators, then kestrova.exe from the zip as a user starts it
# on a virtual display, checked from outside: its message boxes (copied with Ctrl+C, as
# Windows message boxes allow), Default.cal byte for byte, and the registry (wine reg query);
# the meter read: one Start measuring a simulator on COM5, a change of its count, a recording,
# the averages of both calibration dialogs, the meter unplugged and back; its MQTT publishing
# to Debian's broker on 127.0.0.1 (mosquitto_sub), also when it is killed; and a second start
# beside a running one. Builds first with scripts/build-windows.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

# Under Wine 10 (Debian trixie's, from the tree scripts/wine10-root.sh makes once): Debian 12's
# Wine 8 receives nothing on a serial port.
if [[ -z "${KESTROVA_WINE10_SESSION:-}" ]]; then
  scripts/ensure-deps.sh windows
  exec scripts/wine10-run.sh "$0" "$@"
fi
scripts/build-windows.sh >/dev/null
version=$(sed -n 's/^project(Kestrova VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
build=$PWD/build-windows
zip=$PWD/dist/Kestrova-$version-win64.zip

# The meter simulator, from a host build of the core alone: it gives each COM port a device.
cmake -S . -B build-windows-host -G Ninja -DKESTROVA_GUI=OFF -DKESTROVA_TESTS=OFF \
  -DKESTROVA_BENCH=OFF >/dev/null
cmake --build build-windows-host --target meter-sim >/dev/null
simulator=$PWD/build-windows-host/meter-sim

# shellcheck source=scripts/wine10-desktop.sh
source scripts/wine10-desktop.sh
echo "== Wine: $("$wine" --version)"

echo "== virtual display and Wine prefix"
desktop_display
desktop_prefix
echo "prefix $WINEPREFIX"

echo "== core suites and the registry store under Wine"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" || fail "ctest under Wine"

echo "== COM port names: COM1 to COM16 mapped to meter simulators, COMn sending 1000 + n"
# Each simulator behind a fixed link, $work/com<n>, as a USB adapter's device name stays: the
# link goes with its simulator, and the next one on that port makes it again.
declare -A simulatorPid
for n in $(seq 16); do
  "$simulator" --stay --quiet --count $((1000 + n)) --noise 0 --rate 50 --link "$work/com$n" \
    >"$work/sim$n.log" 2>&1 &
  simulatorPid[$n]=$!
  helpers+=($!)
done
ports=()
for n in $(seq 16); do
  wait_for "[[ -e '$work/com$n' ]]" 10 || { echo "meter simulator $n did not start" >&2; exit 1; }
  ports+=("$n=$work/com$n")
done
map_com_ports "${ports[@]}" || fail "COM1 to COM16 are not mapped: $(ls -l "$WINEPREFIX/dosdevices")"
"$wine" "$build/test_com_port_names.exe" || fail "test_com_port_names"
# COM12 loses its device: its simulator ends and takes the pseudo-terminal with it.
kill "${simulatorPid[12]}"
wait "${simulatorPid[12]}" 2>/dev/null || true
KESTROVA_TEST_COM_WITHOUT_DEVICE=12 "$wine" "$build/test_com_port_names.exe" \
  --gtest_filter='*WithoutDevice*' || fail "test_com_port_names without a device on COM12"

echo "== kestrova.exe as a user starts it"
program=$work/unzipped
mkdir -p "$program" "$work/run"
unzip -q "$zip" -d "$program"
declare -A run

# Starts kestrova.exe in the run folder. $1 names the start (default "first"), so that a second
# one can run beside it: $work/<name>.pid is the Unix process of kestrova.exe (Wine's loader
# becomes it), $work/<name>.exit its exit code once it has ended.
start_program() {
  local name=${1:-first}
  rm -f "$work/$name.exit" "$work/$name.pid"
  (
    cd "$work/run"
    "$wine" "$program/kestrova.exe" >/dev/null 2>&1 &
    echo $! >"$work/$name.pid"
    # The shell's own note on a killed kestrova.exe is no failure: the checks say what counts.
    { wait $! && code=0 || code=$?; } 2>/dev/null
    echo "$code" >"$work/$name.exit"
  ) &
  run[$name]=$!
  wait_for "[[ -s '$work/$name.pid' ]]" 10 || true
}
# The text of the visible message box, copied as a user would with Ctrl+C.
message_text() {
  printf 'none' | xclip -selection clipboard -i
  xdotool key --window "$1" ctrl+c 2>/dev/null
  local text=""
  for _ in $(seq 25); do
    text=$(timeout 5 xclip -o -selection clipboard 2>/dev/null | tr -d '\r' || true)
    [[ "$text" != none ]] && break
    sleep 0.2
  done
  # Title, text and buttons stand between lines of dashes; the text is the second part.
  awk '/^-+$/ { part++; next } part == 2' <<<"$text"
}
# Expects the next start-up message box to hold $1, and answers it with Enter.
expect_message() { expect_box "$1" "$2" startup; }
# Expects the next message box to hold $1, and answers it with Enter; with $3 "startup", before
# the main window shows.
expect_box() {
  local box text
  if ! wait_for '[[ -n $(visible_window "^Kestrova\$") ]]' 60; then
    fail "$2: no message box; expected: $1"
    return
  fi
  box=$(visible_window '^Kestrova$')
  if [[ "${3:-}" == startup && -n $(visible_window '^Kestrova V') ]]; then
    fail "$2: the main window shows before the message"
  fi
  text=$(message_text "$box")
  [[ "$text" == "$1" ]] || fail "$2: the message differs
  expected: $1
  shown:    $text"
  # Exits 1 when the key-down has closed the box already; the wait below tells.
  xdotool key --window "$box" Return 2>/dev/null || true
  wait_for '[[ -z $(visible_window "^Kestrova\$") ]]' 10 || fail "$2: the message box stays"
}
# Expects the main window with no message box over it, and returns its id in $main.
expect_main_window() {
  main=""
  if ! wait_for '[[ -n $(visible_window "^Kestrova V$version\$") ]]' 60; then
    fail "$1: the main window \"Kestrova V$version\" does not show"
    return
  fi
  main=$(visible_window "^Kestrova V$version\$")
  sleep 0.5
  local box
  box=$(visible_window '^Kestrova$')
  [[ -z "$box" ]] || fail "$1: a message box shows: $(message_text "$box")"
}
# File > Exit, then the program must end with exit code 0.
exit_by_menu() {
  if [[ -n "$main" ]]; then
    xdotool key --window "$main" alt+f 2>/dev/null
    sleep 0.5
    xdotool key --window "$main" x 2>/dev/null
  fi
  if ! wait_for "[[ -s '$work/first.exit' ]]" 30; then
    fail "$1: the program did not end after File > Exit"
    "$wineserver" -k
  elif [[ $(cat "$work/first.exit") != 0 ]]; then
    fail "$1: exit code $(cat "$work/first.exit"), not 0"
  fi
  wait "${run[first]}" 2>/dev/null || true
}
expect_registry() {
  local value
  value=$(registry_value "$1" "$2")
  [[ "$value" == "$3" ]] || fail "$4: $1\\Settings\\$2 is \"$value\", expected \"$3\""
}

# The default calibration file, byte for byte: the names, then 200 + 40 k in every field.
{
  printf 'Range 1,Range 2,Range 3,Range 4\r\n'
  for k in $(seq 0 93); do
    c=$((200 + 40 * k))
    printf ' %d , %d , %d , %d \r\n' $c $c $c $c
  done
} >"$work/expected.cal"

check="first run, empty folder and registry"
[[ -z $("$wine" reg query "$settings" 2>/dev/null | tr -d '\r') ]] ||
  fail "$check: the registry is not empty"
start_program
expect_message "The calibration file Default.cal was not found - creating a Default.cal
You will need to perform a full calibration of the meter." "$check"
expect_main_window "$check"
if ! cmp -s "$work/expected.cal" "$work/run/Default.cal"; then
  fail "$check: Default.cal is not the default file:" \
    "$(cmp "$work/expected.cal" "$work/run/Default.cal" 2>&1 || true)"
  diff <(od -An -c "$work/expected.cal") <(od -An -c "$work/run/Default.cal" 2>&1) |
    head -n 6 >&2 || true
fi
expect_registry QelMeter Active "REG_SZ N" "$check"
expect_registry Kestrova LastOpened "REG_SZ Default.cal" "$check"
exit_by_menu "$check"

check="a FullCalibration that is not a number"
"$wine" reg add "$settings\\Kestrova\\Settings" /v FullCalibration /d abc /f >/dev/null 2>&1
start_program
expect_main_window "$check"
# Read as 0, the check box is clear: nothing is written back, and a click ticks it.
expect_registry Kestrova FullCalibration "REG_SZ abc" "$check"
if [[ -n "$main" ]]; then
  xdotool mousemove --window "$main" 25 186 click 1 2>/dev/null
  wait_for '[[ $(registry_value Kestrova FullCalibration) == "REG_SZ 1" ]]' 10 ||
    fail "$check: a click on the clear check box left" \
      "\"$(registry_value Kestrova FullCalibration)\", not \"REG_SZ 1\""
fi
exit_by_menu "$check"

# A folder with letters from two code pages: the program turns the stored name into a path.
folder=$work/Messpl$'\xc3\xa4'tze-$'\xce\xa9'
mkdir -p "$folder"
check="LastOpened naming a missing file in another folder"
missing=$(windows_path "$folder/bench.cal")
"$wine" reg add "$settings\\Kestrova\\Settings" /v LastOpened /d "$missing" /f >/dev/null 2>&1
start_program
expect_message "The calibration file $missing was not found - reverting to Default.cal" "$check"
expect_main_window "$check"
expect_registry Kestrova LastOpened "REG_SZ Default.cal" "$check"
exit_by_menu "$check"

check="LastOpened naming a file in that folder"
cp "$work/expected.cal" "$folder/Pr"$'\xc3\xbc'"fung.cal"
present=$(windows_path "$folder/Pr"$'\xc3\xbc'"fung.cal")
"$wine" reg add "$settings\\Kestrova\\Settings" /v LastOpened /d "$present" /f >/dev/null 2>&1
start_program
expect_main_window "$check"
expect_registry Kestrova LastOpened "REG_SZ $present" "$check"
exit_by_menu "$check"

check="LastOpened naming that file with forward slashes"
# As earlier versions stored it: the same file, found without a word.
"$wine" reg add "$settings\\Kestrova\\Settings" /v LastOpened /d "${present//\\//}" /f \
  >/dev/null 2>&1
start_program
expect_main_window "$check"
expect_registry Kestrova LastOpened "REG_SZ ${present//\\//}" "$check"
exit_by_menu "$check"

echo "== MQTT publishing to Debian's broker on 127.0.0.1"
# A broker of this run's own, as the Linux publishing tests start theirs: a free port on the
# loopback interface, anyone may connect, no persistence, everything logged to standard error.
mqttPort=""
brokerLog=$work/broker.log
for _ in $(seq 20); do
  port=$((20000 + RANDOM % 40000))
  # Taken already: something answers there.
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then continue; fi
  printf '%s\n' "listener $port 127.0.0.1" "allow_anonymous true" "set_tcp_nodelay true" \
    "persistence false" "log_dest stderr" "log_type all" "log_timestamp false" \
    "connection_messages true" >"$work/broker.conf"
  : >"$brokerLog"
  /usr/sbin/mosquitto -c "$work/broker.conf" 2>>"$brokerLog" >/dev/null &
  brokerPid=$!
  helpers+=("$brokerPid")
  # Ours listens once a connection to the port shows in its own log; a broker that lost the
  # port to another program in the meantime has ended.
  if wait_for "! kill -0 $brokerPid 2>/dev/null ||
               { (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null &&
                 grep -q 'New connection from' '$brokerLog'; }" 10 &&
     kill -0 "$brokerPid" 2>/dev/null; then
    mqttPort=$port
    break
  fi
  kill "$brokerPid" 2>/dev/null || true
  wait "$brokerPid" 2>/dev/null || true
done
[[ -n "$mqttPort" ]] || { cat "$brokerLog" >&2; echo "the MQTT broker did not start" >&2; exit 1; }
echo "broker on 127.0.0.1:$mqttPort"

topic=kestrova-wine/bench
# The message the broker keeps for $1, as a new subscriber gets it: "<retain flag> <payload>",
# "1 N" for a retained "N"; empty when it keeps none.
retained() {
  { timeout 10 mosquitto_sub -h 127.0.0.1 -p "$mqttPort" -i "wine-check-$BASHPID" -q 1 \
      -t "$1" -C 1 -W 2 -F '%r %p' 2>/dev/null || true; } | head -n 1
}
# Waits up to 30 s for the broker to keep $2 retained on <topic>/$1.
expect_retained() {
  local seen deadline=$((SECONDS + 30))
  until seen=$(retained "$topic/$1"); [[ "$seen" == "1 $2" ]]; do
    if ((SECONDS >= deadline)); then
      case "$seen" in
        "") seen="nothing retained" ;;
        "1 "*) seen="retained \"${seen#1 }\"" ;;
        *) seen="\"${seen#* }\", not retained" ;;
      esac
      fail "$3: $topic/$1 holds $seen; expected retained \"$2\""
      return
    fi
    sleep 0.2
  done
}
# The broker's clients other than this script's subscribers: Kestrova's connections.
program_connections() {
  grep 'New client connected from' "$brokerLog" | grep -vc ' as wine-check-' || true
}

check="MQTT publishing"
# And, for the measurement below, the meter on COM5 and the quick line's conversion.
for entry in "MqttHost 127.0.0.1" "MqttPort $mqttPort" "MqttTopic $topic" "CommPort 5" \
  "FullCalibration 0"; do
  "$wine" reg add "$settings\\Kestrova\\Settings" /v "${entry%% *}" /d "${entry#* }" /f \
    >/dev/null 2>&1
done
start_program
expect_main_window "$check"
# Not measuring, "Active" is "N".
expect_retained active N "$check"
expect_retained status online "$check"

echo "== the meter read: one Start, the dialogs' averages, a replug, a recording, MQTT"
# The meter on COM5, behind the link the names check gave it: a simulator that sends whatever
# count $work/count holds, 50 lines a second, so that the count can change on the same port.
kill "${simulatorPid[5]}"
wait "${simulatorPid[5]}" 2>/dev/null || true
echo 466 >"$work/count"
start_meter() {
  "$simulator" --stdin --stay --quiet --link "$work/com5" \
    < <(while cat "$work/count" 2>/dev/null; do sleep 0.02; done) >"$work/meter.log" 2>&1 &
  meterPid=$!
  helpers+=("$meterPid")
  wait_for "[[ -e '$work/com5' ]]" 10 || fail "$check: the meter simulator did not start"
}
start_meter
# Where things are on the windows at 96 dpi, from their places in twips.
light=(21 29)            # the centre of the main window's status light
startButton=(55 102) stopButton=(55 130)
calMinus40Range2=(151 80) quickOk=(454 20)
calibrateCell=(440 93) saveFile=(440 205) loadFile=(440 235) editorExit=(440 265)
# "#RRGGBB" of the pixel at $2,$3 of window $1, as the screen shows it.
pixel() {
  import -window "$1" -crop "1x1+$2+$3" -depth 8 txt:- 2>/dev/null |
    sed -n 's/.*\(#[0-9A-Fa-f]\{6\}\).*/\1/p' | head -n 1
}
green='#00FF00' yellow='#FFFF00'
# Waits up to $4 seconds for the registry entry $1\Settings\$2 to read $3.
wait_registry() { wait_for "[[ \$(registry_value $1 $2) == 'REG_SZ $3' ]]" "$4"; }
# Answers the file dialog that shows with the name $1, pasted as a user might type it.
answer_file_dialog() {
  local dialog
  if ! dialog=$(visible_named '^Kestrova$'); then
    fail "$2: no file dialog"
    return
  fi
  sleep 0.3
  printf '%s' "$1" | xclip -selection clipboard -i
  xdotool key --window "$dialog" ctrl+a ctrl+v 2>/dev/null || true
  sleep 0.2
  xdotool key --window "$dialog" Return 2>/dev/null || true
  # That window, not its name: a message box of the same title may follow at once.
  wait_for "! { xdotool search --onlyvisible --name '^Kestrova\$' 2>/dev/null | grep -qx $dialog; }" \
    10 || fail "$2: the file dialog stays"
}

# Expects measuring within $2 s from now: "Reading" $1 with "Active" = "Y", the light green,
# the broker keeping the same; says how long it took since $3.
expect_measuring() {
  local from=${EPOCHREALTIME/./}
  if wait_registry QelMeter Reading "$1" "$2" &&
     [[ $(registry_value QelMeter Active) == "REG_SZ Y" ]]; then
    echo "measuring $(((${EPOCHREALTIME/./} - from) / 1000)) ms after $3"
  else
    fail "$check: $2 s after $3 \"Active\" is \"$(registry_value QelMeter Active)\" and" \
      "\"Reading\" \"$(registry_value QelMeter Reading)\", not \"Y\" and \"$1\""
  fi
  [[ $(pixel "$main" "${light[@]}") == "$green" ]] ||
    fail "$check: the status light is $(pixel "$main" "${light[@]}"), not green"
  expect_retained active Y "$check"
  expect_retained reading "$1" "$check"
}

check="one click on Start, the meter sending all along"
# By the quick line of a first start (666 at 0 dBm, 266 at -40 dBm) 466 is -20.0 dBm.
click "$main" "${startButton[@]}"
expect_measuring -20.0 3 "the click"

check="the count changes while measuring"
echo 566 >"$work/count"
wait_registry QelMeter Reading -10.0 1 ||
  fail "$check: a second after 566 came \"Reading\" is \"$(registry_value QelMeter Reading)\"," \
    "not \"-10.0\""
expect_retained reading -10.0 "$check"

check="a recording made while measuring"
menu_item "$main" t r
answer_file_dialog "$(windows_path "$work/run/readings")" "$check"
if options=$(visible_named '^Record Readings$'); then
  xdotool key --window "$options" alt+e 2>/dev/null || true
  xdotool key --window "$options" Return 2>/dev/null || true
  wait_for '[[ -z $(visible_window "^Record Readings\$") ]]' 10 ||
    fail "$check: the recording's options stay"
else
  fail "$check: no choice of the readings to record"
fi
sleep 2
menu_item "$main" t r
recorded=$work/run/readings.csv
lines=$(($(wc -l <"$recorded" 2>/dev/null || echo 1) - 1))
if [[ $(head -n 1 "$recorded" 2>/dev/null | tr -d '\r') != time,count,level_dbm,range,calibration* ]]
then
  fail "$check: $recorded does not begin with the column names:" \
    "$(head -n 2 "$recorded" 2>&1 | tr -d '\r')"
elif ((lines < 40)); then
  fail "$check: $lines lines in 2 s"
else
  others=$(tail -n +2 "$recorded" | tr -d '\r' | grep -cEv '^[^,]*,566,-10\.0,2,quick(,|$)' || true)
  ((others == 0)) || fail "$check: $others of $lines lines are not 566 at -10.0 dBm:" \
    "$(tail -n +2 "$recorded" | grep -Ev ',566,-10\.0,2,quick(,|$)' | head -n 3)"
  echo "recorded $lines lines in 2 s"
fi

check="Stop"
click "$main" "${stopButton[@]}"
wait_registry QelMeter Active N 2 || fail "$check: \"Active\" stays \"$(registry_value QelMeter Active)\""
expect_retained active N "$check"

# Opens the Tools item with access key $1, waits for its window named like $2, clicks the button
# at $3,$4 that takes the 32-sample average, and prints the window's id once it has.
average_in() {
  local window
  menu_item "$main" t "$1"
  window=$(visible_named "$2") || return 1
  sleep 0.5
  click "$window" "$3" "$4"
  sleep 2
  echo "$window"
}

check="the quick calibration's average of the meter"
echo 466 >"$work/count"
if quick=$(average_in q '^Quick Calibration$' "${calMinus40Range2[@]}"); then
  click "$quick" "${quickOk[@]}"
  wait_for '[[ -z $(visible_window "^Quick Calibration\$") ]]' 10 ||
    fail "$check: the dialog stays after OK"
  expect_registry Kestrova Minus40dBmRange2 "REG_SZ 466" "$check"
  expect_registry Kestrova ZerodBmRange2 "REG_SZ 666" "$check"
else
  fail "$check: the dialog does not show"
fi

check="the full calibration editor's average of the meter"
echo 537 >"$work/count"
# The current cell is range 1 at -80 dBm, as the editor opens.
if editor=$(average_in f '^Full Calibration$' "${calibrateCell[@]}"); then
  click "$editor" "${saveFile[@]}"
  answer_file_dialog bench "$check"
  saved=$work/run/bench.cal
  wait_for "[[ \$(sed -n 2p '$saved' 2>/dev/null | tr -d '\r') == 537,200,200,200 ]]" 5 ||
    fail "$check: the saved file's -80 dBm line is" \
      "\"$(sed -n 2p "$saved" 2>/dev/null | tr -d '\r')\", not \"537,200,200,200\""
  # Windows users read and type paths with backslashes.
  wait_registry Kestrova LastOpened "$(windows_path "$saved")" 5 ||
    fail "$check: LastOpened is \"$(registry_value Kestrova LastOpened)\", not" \
      "\"REG_SZ $(windows_path "$saved")\""
  click "$editor" "${loadFile[@]}"
  answer_file_dialog nothing-here "$check"
  expect_box "Filename $(windows_path "$work/run/nothing-here.cal") does not exist" \
    "a load of a missing file"
  click "$editor" "${editorExit[@]}"
  wait_for '[[ -z $(visible_window "^Full Calibration\$") ]]' 10 ||
    fail "$check: the editor stays after Exit"
else
  fail "$check: the editor does not show"
fi

check="the meter gone while measuring, then back on the same port"
# By the quick line just stored (666 and 466) 566 is -20.0 dBm.
echo 566 >"$work/count"
click "$main" "${startButton[@]}"
wait_registry QelMeter Reading -20.0 3 || fail "$check: not measuring before the meter goes"
kill "$meterPid"
wait "$meterPid" 2>/dev/null || true
wait_registry QelMeter Active N 3 || fail "$check: \"Active\" stays \"$(registry_value QelMeter Active)\""
[[ $(pixel "$main" "${light[@]}") == "$yellow" ]] ||
  fail "$check: the status light is $(pixel "$main" "${light[@]}"), not yellow"
expect_retained active N "$check"
sleep 2
echo 616 >"$work/count"
start_meter
expect_measuring -10.0 5 "the meter came back"

# Killed, it leaves without a word: the broker's last will says "offline" for it.
check="MQTT publishing, kestrova.exe killed"
kill -9 "$(cat "$work/first.pid")"
if ! wait_for "[[ -s '$work/first.exit' ]]" 30; then
  fail "$check: kestrova.exe does not end"
  "$wineserver" -k
fi
wait "${run[first]}" 2>/dev/null || true
expect_retained status offline "$check"

echo "== one instance"
check="a start after the killed run"
# The lock the killed run left in %TEMP% is no one's: this start takes it over.
start_program
expect_main_window "$check"
expect_retained status online "$check"

check="a second start while kestrova.exe runs"
registryBefore=$("$wine" reg query "$settings" /s 2>&1 | tr -d '\r')
connectionsBefore=$(program_connections)
start_program second
if ! wait_for '[[ -n $(visible_window "^Kestrova\$") ]]' 60; then
  fail "$check: no message box; expected: Kestrova is already running."
else
  box=$(visible_window '^Kestrova$')
  text=$(message_text "$box")
  [[ "$text" == "Kestrova is already running." ]] || fail "$check: the message differs
  expected: Kestrova is already running.
  shown:    $text"
  xdotool key --window "$box" Return 2>/dev/null || true
fi
if ! wait_for "[[ -s '$work/second.exit' ]]" 30; then
  fail "$check: the second kestrova.exe did not end after its message"
  kill -9 "$(cat "$work/second.pid")" 2>/dev/null || true
elif [[ $(cat "$work/second.exit") != 0 ]]; then
  fail "$check: the second kestrova.exe ended with exit code $(cat "$work/second.exit"), not 0"
fi
wait "${run[second]}" 2>/dev/null || true
windows=$({ xdotool search --onlyvisible --name "^Kestrova V$version\$" 2>/dev/null || true; } |
  wc -l)
[[ "$windows" == 1 ]] || fail "$check: $windows main windows show, not 1"
registryAfter=$("$wine" reg query "$settings" /s 2>&1 | tr -d '\r')
[[ "$registryAfter" == "$registryBefore" ]] ||
  fail "$check: the registry changed:
$(diff <(echo "$registryBefore") <(echo "$registryAfter") || true)"
[[ $(program_connections) == "$connectionsBefore" ]] ||
  fail "$check: the second kestrova.exe connected to the broker"
exit_by_menu "$check"
# A clean leave says "offline" itself before it disconnects.
expect_retained status offline "$check, after File > Exit of the first"

echo "== Delay under Wine"
# The finer system timer: asked for once, at the first wait, given back when the program ends.
calls=$(WINEDEBUG=+relay "$wine" "$build/delay_bench.exe" 3 2>&1 >/dev/null |
  grep -Eo 'Call winmm\.time(Begin|End)Period\([0-9a-f]+\)' | sort | uniq -c | tr -s ' ' |
  paste -sd ';')
expected=" 1 Call winmm.timeBeginPeriod(00000001); 1 Call winmm.timeEndPeriod(00000001)"
[[ "$calls" == "$expected" ]] ||
  fail "Delay's timer period: expected \"$expected\", seen \"$calls\""
"$wine" "$build/delay_bench.exe" 3000

"$wineserver" -k 2>/dev/null || true
if ((failures > 0)); then
  echo "$failures Windows check(s) failed" >&2
  exit 1
fi
echo "Windows checks: all passed"
