#!/bin/sh
# Runs a test in a session bus of its own, in a home and runtime folder of its own:
#   with_session_bus.sh keyring PROGRAM ARGS...   with an unlocked keyring serving secrets
#   with_session_bus.sh empty PROGRAM ARGS...     with a secrets service that never comes up, as
#                                                 a desktop without a keychain behaves: a job
#                                                 fails after the bus's activation timeout
set -eu
mode=$1
shift
home=$(mktemp -d "${TMPDIR:-/tmp}/kestrova-bus-XXXXXX")
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/runtime"
export HOME="$home" XDG_RUNTIME_DIR="$home/runtime" XDG_DATA_HOME="$home/data"
if [ "$mode" = keyring ]; then
  dbus-run-session -- sh -c '
    printf "test-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    exec "$@"' sh "$@"
else
  mkdir "$home/services"
  printf '[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/bin/sleep 120\n' \
    >"$home/services/org.freedesktop.secrets.service"
  cat >"$home/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=$home</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$home/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  dbus-run-session --config-file="$home/bus.conf" -- "$@"
fi
