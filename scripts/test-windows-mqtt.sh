#!/usr/bin/env bash
# Checks kestrova.exe's MQTT publishing with a user name and password over TLS under Wine, in a
# new Wine prefix in a temporary folder that is removed afterwards: Debian's broker on a free
# loopback port with only a TLS listener that wants the password, its certificates made here with
# openssl; the settings in the registry and the password typed once in the dialog, as a user
# would; the broker seen from a subscriber of its own (mosquitto_sub); the password nowhere in
# the registry (wine reg export); after File > Exit a new start publishes with the password it
# reads back from the Credential Manager, untyped; a wrong one typed then is refused by the
# broker and publishes nothing. Builds first with scripts/build-windows.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

# Under Wine 10, as the other Windows checks (scripts/wine10-run.sh).
if [[ -z "${KESTROVA_WINE10_SESSION:-}" ]]; then
  scripts/ensure-deps.sh windows
  exec scripts/wine10-run.sh "$0" "$@"
fi
started=$SECONDS
scripts/build-windows.sh >/dev/null
version=$(sed -n 's/^project(Kestrova VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zip=$PWD/dist/Kestrova-$version-win64.zip

# shellcheck source=scripts/check-helpers.sh
source scripts/check-helpers.sh
# shellcheck source=scripts/wine10-desktop.sh
source scripts/wine10-desktop.sh

echo "== virtual display and Wine prefix"
desktop_display
desktop_prefix
program=$work/unzipped
mkdir -p "$program" "$work/run"
unzip -q "$zip" -d "$program"

echo "== certificates, password and a TLS broker on 127.0.0.1"
# The broker gives up root for its own user before it reads its files: they are that user's
# group's to read, in a folder of their own (the scratch folder is the run's alone).
brokerUser=$(id -nu mosquitto 2>/dev/null || echo nobody)
broker=$(mktemp -d "${TMPDIR:-/tmp}/kestrova-broker.XXXXXX")
trap 'desktop_close; rm -rf "$broker"' EXIT
ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
openssl req -x509 "${ec[@]}" -keyout "$broker/ca.key" -out "$broker/ca.crt" -days 2 \
  -subj /CN=Kestrova-Wine-CA 2>/dev/null
openssl req "${ec[@]}" -keyout "$broker/server.key" -out "$broker/server.csr" \
  -subj /CN=localhost 2>/dev/null
openssl x509 -req -in "$broker/server.csr" -CA "$broker/ca.crt" -CAkey "$broker/ca.key" \
  -CAcreateserial -days 2 -out "$broker/server.crt" \
  -extfile <(echo "subjectAltName=DNS:localhost,IP:127.0.0.1") 2>/dev/null
user=bench
# A new one each run, so that finding it anywhere means this run put it there.
password=wine-$(openssl rand -hex 12)
mosquitto_passwd -c -b "$broker/passwords" "$user" "$password"
chgrp -R "$(id -gn "$brokerUser")" "$broker"
chmod 750 "$broker" && chmod 640 "$broker"/*

# Ours runs once it says so in its log; one that found its port taken has ended.
mqttPort="" brokerLog=$broker/broker.log
for _ in $(seq 20); do
  port=$((20000 + RANDOM % 40000))
  cat >"$broker/broker.conf" <<EOF
per_listener_settings true
listener $port 127.0.0.1
allow_anonymous false
password_file $broker/passwords
cafile $broker/ca.crt
certfile $broker/server.crt
keyfile $broker/server.key
persistence false
set_tcp_nodelay true
log_dest stderr
log_type all
log_timestamp false
connection_messages true
EOF
  /usr/sbin/mosquitto -c "$broker/broker.conf" 2>"$brokerLog" >/dev/null &
  brokerPid=$!
  if wait_for "grep -q ' running\$' '$brokerLog' || ! kill -0 $brokerPid 2>/dev/null" 10 &&
     kill -0 "$brokerPid" 2>/dev/null; then
    helpers+=("$brokerPid")
    mqttPort=$port
    break
  fi
  wait "$brokerPid" 2>/dev/null || true
done
[[ -n "$mqttPort" ]] || { cat "$brokerLog" >&2; echo "the MQTT broker did not start" >&2; exit 1; }
echo "broker on 127.0.0.1:$mqttPort, TLS, user $user"

topic='kestrova-wine/tls'
# The message the broker keeps for <topic>/$1, as a new subscriber with the password gets it:
# "<retain flag> <payload>", "1 N" for a retained "N"; empty when it keeps none.
retained() {
  { timeout 10 mosquitto_sub -h 127.0.0.1 -p "$mqttPort" --cafile "$broker/ca.crt" -u "$user" \
      -P "$password" -i "wine-check-$BASHPID" -q 1 -t "$topic/$1" -C 1 -W 2 -F '%r %p' \
      2>/dev/null || true; } | head -n 1
}
# Waits up to 30 s for the broker to keep $2 retained on <topic>/$1.
expect_retained() {
  local seen
  wait_for "seen=\$(retained '$1'); [[ \"\$seen\" == '1 $2' ]]" 30 ||
    fail "$3: $topic/$1 holds \"${seen:-nothing retained}\", not retained \"$2\""
}
# The connections Kestrova made, as the broker logged them: one line each, with the user.
program_connections() {
  grep 'New client connected from' "$brokerLog" | grep -v ' as wine-check-' || true
}

# Starts kestrova.exe in the run folder; $kestrova is its process.
start_kestrova() {
  (cd "$work/run" && exec "$wine" "$program/kestrova.exe") >/dev/null 2>&1 &
  kestrova=$!
}
main=""
# Waits for the main window; the first start's message about the new Default.cal is answered.
expect_main_window() {
  local box
  main=""
  if ! wait_for "[[ -n \$(visible_window '^Kestrova V$version\$') ||
                    -n \$(visible_window '^Kestrova\$') ]]" 60; then
    fail "$1: the main window does not show"
    return
  fi
  if box=$(visible_window '^Kestrova$') && [[ -n "$box" && $1 == "first start" ]]; then
    xdotool key --window "$box" Return 2>/dev/null || true
  fi
  main=$(visible_named "^Kestrova V$version\$") || fail "$1: the main window does not show"
}
# Tools > MQTT publishing..., the password typed as a user types it, then Enter for OK.
type_password() {
  local dialog
  menu_item "$main" t m
  if ! dialog=$(visible_named '^MQTT Publishing$'); then
    fail "$2: the MQTT publishing dialog does not show"
    return
  fi
  sleep 0.3
  xdotool key --window "$dialog" alt+w 2>/dev/null || true
  xdotool type --window "$dialog" --delay 20 "$1" 2>/dev/null || true
  xdotool key --window "$dialog" Return 2>/dev/null || true
  wait_for '[[ -z $(visible_window "^MQTT Publishing\$") ]]' 10 ||
    fail "$2: the dialog stays after OK"
}
# File > Exit; kestrova.exe must end with exit code 0.
exit_by_menu() {
  local code=0
  [[ -z "$main" ]] || menu_item "$main" f x
  if ! wait_for "! kill -0 $kestrova 2>/dev/null" 30; then
    fail "$1: kestrova.exe did not end after File > Exit"
    "$wineserver" -k
  fi
  wait "$kestrova" || code=$?
  ((code == 0)) || fail "$1: exit code $code, not 0"
}

check="first start"
settingsKey="$settings\\Kestrova\\Settings"
for entry in "MqttHost 127.0.0.1" "MqttPort $mqttPort" "MqttTopic $topic" "MqttUser $user" \
  "MqttTls 1" "MqttCaFile $("$wine" winepath -w "$broker/ca.crt" 2>/dev/null | tr -d '\r')"; do
  "$wine" reg add "$settingsKey" /v "${entry%% *}" /d "${entry#* }" /f >/dev/null 2>&1
done
start_kestrova
expect_main_window "$check"
# No password is kept yet: Kestrova waits for one instead of knocking without it.
sleep 2
[[ -z $(program_connections) ]] ||
  fail "$check: kestrova.exe connected before it had a password: $(program_connections)"

check="the password typed in the dialog"
type_password "$password" "$check"
expect_retained status online "$check"
expect_retained active N "$check"
grep -q " as kestrova-.* u'$user')" <(program_connections) ||
  fail "$check: the broker logged no connection of kestrova.exe as $user: $(program_connections)"

check="the password in the Credential Manager, nowhere else in the registry"
"$wine" reg export HKCU "$(windows_path "$work/hkcu.reg")" /y >/dev/null 2>&1 ||
  fail "$check: wine reg export HKCU failed"
# Text and the hexadecimal of binary values, the lines a long value is broken into joined, in
# the password's bytes and in UTF-16.
hex() { od -An -tx1 -v | tr -s ' \n' ',' | sed 's/^,//; s/,$//'; }
exported=$(iconv -f UTF-16 -t UTF-8 "$work/hkcu.reg" 2>/dev/null | tr -d '\r' |
  sed -e ':a' -e '/\\$/{N; s/\\\n *//; ba}')
grep -q '"MqttUser"="'"$user"'"' <<<"$exported" ||
  fail "$check: the export holds no MqttUser: it is no export of the settings"
# Where it is found, the value's name is told, never the password.
for form in "$password" "$(printf '%s' "$password" | hex)" \
  "$(printf '%s' "$password" | iconv -t UTF-16LE | hex)"; do
  ! grep -qiF "$form" <<<"$exported" || fail "$check: it stands in the registry as" \
    "$(grep -iF "$form" <<<"$exported" | sed 's/=.*//' | paste -sd ' ')"
done
# Wine's Credential Manager keeps a generic credential under a key of its own in HKCU.
credential='[HKEY_CURRENT_USER\Software\Wine\Credential Manager\Generic: '
grep -qxF "${credential}Kestrova mqtt:$user@127.0.0.1:$mqttPort]" <<<"$exported" ||
  fail "$check: the Credential Manager holds no password for $user"
exit_by_menu "File > Exit"
expect_retained status offline "File > Exit"

check="a new start, the password read back from the Credential Manager"
before=$(program_connections | wc -l)
start_kestrova
expect_main_window "$check"
expect_retained status online "$check"
expect_retained active N "$check"
(($(program_connections | wc -l) > before)) || fail "$check: the broker saw no new connection"

check="a wrong password typed"
type_password "not-$password" "$check"
expect_retained status offline "$check"
grep -q 'not authorised' "$brokerLog" ||
  fail "$check: the broker logged no refusal: $(tail -n 5 "$brokerLog")"
exit_by_menu "$check"

"$wineserver" -k 2>/dev/null || true
echo "MQTT over TLS with a password under Wine: $((SECONDS - started)) s"
if ((failures > 0)); then
  echo "$failures Windows MQTT check(s) failed" >&2
  exit 1
fi
echo "Windows MQTT checks: all passed"
