#!/usr/bin/env bash
# The checks scripts/test-deb.sh runs as root inside a fresh Debian 12: installs the package with
# apt-get as a user would, starts the installed programs on a virtual display, removes it again.
# Usage (inside that system only): deb-checks.sh PACKAGE.deb VERSION
# The conditions given to wait_for are expanded when it evaluates them.
# shellcheck disable=SC2016
set -euo pipefail
deb=$1
version=$2
# shellcheck source=scripts/check-helpers.sh
. "$(dirname "$0")/check-helpers.sh"

echo "-- apt-get install ./$(basename "$deb")"
apt-get update -qq >/dev/null
# Its dependencies alone, without what they merely recommend, must make it run.
(cd "$(dirname "$deb")" && apt-get install -y -qq --no-install-recommends "./$(basename "$deb")") \
  >/tmp/install.log 2>&1 || { cat /tmp/install.log >&2; echo "FAIL: apt-get install" >&2; exit 1; }
dpkg-query -W -f='${Status} ${Version}\n' kestrova

# Every library the programs and the Qt plugins they load need is there before anything else
# is installed, so that the display tools installed next cannot hide a missing dependency.
plugins=$(find /usr/lib/*/qt6/plugins/platforms /usr/lib/*/qt6/plugins/xcbglintegrations \
  -name '*.so' 2>/dev/null || true)
grep -q '/platforms/libqxcb\.so$' <<<"$plugins" || fail "no X11 platform plugin (libqxcb.so) is installed"
for file in /usr/bin/kestrova /usr/bin/kestrova-meter-sim $plugins; do
  missing=$(ldd "$file" | grep 'not found' || true)
  [[ -z "$missing" ]] || fail "$file needs what no package brought: $missing"
done

echo "-- the meter simulator"
/usr/bin/kestrova-meter-sim --help >/tmp/sim-help.txt 2>&1 || fail "kestrova-meter-sim --help failed"
grep -qi usage /tmp/sim-help.txt || fail "kestrova-meter-sim --help says no usage: $(head -n 3 /tmp/sim-help.txt)"
first=$(timeout 3 /usr/bin/kestrova-meter-sim 2>/dev/null | head -n 1 || true)
[[ "$first" == "DEVICE /dev/pts/"* ]] || fail "kestrova-meter-sim opened no terminal: \"$first\""

apt-get install -y -qq --no-install-recommends xvfb xdotool >/tmp/tools.log 2>&1 ||
  { cat /tmp/tools.log >&2; echo "FAIL: installing the display tools" >&2; exit 1; }

# A display of this run's own: Xvfb picks a number no other X server on this machine uses (the
# sockets are shared with the machine outside this tree).
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>/tmp/display.txt 2>/tmp/xvfb.log &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
wait_for '[[ -s /tmp/display.txt ]]' 20 || { cat /tmp/xvfb.log >&2; echo "FAIL: no Xvfb" >&2; exit 1; }
DISPLAY=:$(cat /tmp/display.txt)
export DISPLAY
echo "the display: $DISPLAY"

# One start of the installed Kestrova as USER with $home as its home folder, from FOLDER, with
# the arguments after them: the first start's message, answered, then the main window, then
# File > Exit, which must end it with 0. Its messages are in /tmp/start.log.
start_kestrova() {
  local user=$1 folder=$2
  shift 2
  runuser -u "$user" -- env HOME="$home" DISPLAY="$DISPLAY" \
    bash -c 'cd "$1" && shift && exec "$@"' - "$folder" "$@" >/tmp/start.log 2>&1 &
  local run=$! box main status=0
  if wait_for '[[ -n $(visible_window "^Kestrova\$") ]]' 30; then
    box=$(visible_window '^Kestrova$')
    xdotool windowfocus --sync "$box" key Return 2>/dev/null || true
  else
    fail "$check: no first-start message about Default.cal"
  fi
  if wait_for '[[ -n $(visible_window "^Kestrova V$version\$") ]]' 30; then
    main=$(visible_window "^Kestrova V$version\$")
    echo "the main window \"Kestrova V$version\" shows"
    xdotool windowfocus --sync "$main" key alt+f 2>/dev/null || true
    sleep 0.5
    xdotool key x 2>/dev/null || true
  else
    fail "$check: the main window \"Kestrova V$version\" does not show"
  fi
  if wait_for '! kill -0 $run 2>/dev/null' 20; then
    wait "$run" || status=$?
    ((status == 0)) || fail "$check: exit code $status after File > Exit"
  else
    fail "$check: still running 20 s after File > Exit"
    kill "$run" 2>/dev/null || true
    wait "$run" 2>/dev/null || true
  fi
  if ((failures > 0)); then sed 's/^/  kestrova: /' /tmp/start.log >&2; fi
}

echo "-- kestrova, started by root in a folder of its own"
check="kestrova in a working folder"
home=$(mktemp -d /tmp/home.XXXXXX)
mkdir "$home/work"
start_kestrova root "$home/work" kestrova
[[ -s "$home/work/Default.cal" ]] || fail "$check: no Default.cal in the folder it started in"
[[ ! -e "$home/.local/share/Kestrova" ]] || fail "$check: made the data folder without being asked"

echo "-- the desktop entry's command, started by a user"
check="the desktop entry"
useradd --create-home bench
home=$(mktemp -d /tmp/home.XXXXXX)
chown bench: "$home"
exec=$(sed -n 's/^Exec=//p' /usr/share/applications/io.github.kestrova.Kestrova.desktop)
[[ "$exec" == "kestrova --data-folder" ]] || fail "$check: Exec is \"$exec\""
# shellcheck disable=SC2086 # the command line as the desktop splits it
start_kestrova bench "$home" $exec
[[ -s "$home/.local/share/Kestrova/Default.cal" ]] ||
  fail "$check: no Default.cal in ~/.local/share/Kestrova"
[[ ! -e "$home/Default.cal" ]] || fail "$check: Default.cal written in the home folder"

echo "-- apt-get remove kestrova"
kept=$(find /tmp/home.* -name Default.cal | sort)
apt-get remove -y -qq kestrova >/tmp/remove.log 2>&1 || { cat /tmp/remove.log >&2; fail "apt-get remove"; }
for file in /usr/bin/kestrova /usr/bin/kestrova-meter-sim \
    /usr/share/applications/io.github.kestrova.Kestrova.desktop /usr/share/doc/kestrova; do
  [[ ! -e "$file" ]] || fail "$file is left after apt-get remove"
done
# The users' own files stay theirs.
[[ $(find /tmp/home.* -name Default.cal | sort) == "$kept" ]] ||
  fail "apt-get remove touched the users' calibration files"

if ((failures > 0)); then
  echo "test-deb: $failures check(s) failed" >&2
  exit 1
fi
echo "test-deb: the package installs, runs and is removed on a fresh Debian 12"
