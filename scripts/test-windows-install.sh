#!/usr/bin/env bash
# Checks the Windows installer under Wine, in a new Wine prefix in a temporary folder that is
# removed afterwards: a silent install for the current user, the files, the Start-menu shortcut
# and the entry in Settings > Apps (wine reg query); kestrova.exe started as its shortcut
# starts it, on a virtual display (its first-run message, the main window, the About box, File >
# Exit ending with 0, Default.cal in Documents\Kestrova); then the entry's quiet uninstall command,
# after which the program, the shortcut and the entry are gone and the settings and the
# calibration file are kept. Builds first with scripts/build-windows.sh.
# WINE and WINESERVER name another Wine to run it under (default: Wine 10, as below).
set -euo pipefail
cd "$(dirname "$0")/.."

# Under Wine 10, as the other Windows checks (scripts/wine10-run.sh), unless WINE names another.
if [[ -z "${KESTROVA_WINE10_SESSION:-}" && -z "${WINE:-}" ]]; then
  scripts/ensure-deps.sh windows
  exec scripts/wine10-run.sh "$0" "$@"
fi

scripts/build-windows.sh >/dev/null
version=$(sed -n 's/^project(Kestrova VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
setup=$PWD/dist/Kestrova-$version-win64-setup.exe

wine=${WINE:-$(command -v wine || command -v wine64 || echo /usr/lib/wine/wine64)}
wineserver=${WINESERVER:-$(command -v wineserver || echo /usr/lib/wine/wineserver)}
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrova-install.XXXXXX")
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
# Wine links the user's Documents to the Unix home's: a home of its own keeps the checks from
# finding an earlier run's Documents\Kestrova, and the user's own folder untouched.
export HOME=$work/home
mkdir -p "$HOME/Documents"
export WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8 LC_ALL=C.UTF-8
helpers=()
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# Waits up to $2 seconds for "$1" to succeed.
wait_for() {
  local deadline=$((SECONDS + $2))
  until eval "$1"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}
visible_window() { { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; } | head -n 1; }
# A folder Windows knows by an environment variable, as a Unix path.
windows_folder() {
  local folder
  folder=$("$wine" cmd /c "echo %$1%" 2>/dev/null | tr -d '\r')
  "$wine" winepath -u "$folder" 2>/dev/null | tr -d '\r'
}
# The values of a registry key as lines of "NAME TYPE DATA".
registry_values() {
  { "$wine" reg query "$1" 2>/dev/null || true; } | tr -d '\r' |
    sed -n 's/^    \([^ ].*\)    \(REG_[A-Z_]*\)    \(.*\)$/\1 \2 \3/p'
}

echo "== virtual display and a new Wine prefix"
# Xvfb picks a free display number itself and tells it: no other test's display is taken
# for this one's, however many run at once.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
helpers+=($!)
wait_for "[[ -s '$work/display' ]]" 10 || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(tr -d '\n' <"$work/display")
"$wine" wineboot -i >/dev/null 2>&1
local_app_data=$(windows_folder LOCALAPPDATA)
app_data=$(windows_folder APPDATA)
profile=$(windows_folder USERPROFILE)
program=$local_app_data/Programs/Kestrova
shortcut="$app_data/Microsoft/Windows/Start Menu/Programs/Kestrova.lnk"
documents=$profile/Documents/Kestrova
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrova'
settings_key='HKCU\Software\VB and VBA Program Settings\Kestrova\Settings'

echo "== silent install: $(basename "$setup") /S"
"$wine" "$setup" /S || fail "the installer ended with $?"
for file in kestrova.exe uninstall.exe README.txt LICENSE.txt \
  "source/Kestrova-$version-source.zip" licenses/mosquitto/LICENSE.txt; do
  [[ -f "$program/$file" ]] || fail "not installed: $program/$file"
done
[[ -f "$shortcut" ]] || fail "no shortcut $shortcut"
# The shortcut starts the program and works in Documents\Kestrova, which the installer made.
[[ -d "$documents" ]] || fail "no folder $documents"
if [[ -f "$shortcut" ]]; then
  targets=$(strings -e l "$shortcut"; strings "$shortcut")
  grep -qi 'Programs\\Kestrova\\kestrova.exe' <<<"$targets" ||
    fail "the shortcut does not start kestrova.exe: $targets"
  grep -qi 'Documents\\Kestrova$' <<<"$targets" ||
    fail "the shortcut's working folder is not Documents\\Kestrova: $targets"
fi

echo "== the entry in Settings > Apps"
entry=$(registry_values "$uninstall_key")
windows_program=$("$wine" winepath -w "$program" 2>/dev/null | tr -d '\r')
expected_entry=$(cat <<EOF
DisplayName REG_SZ Kestrova
DisplayVersion REG_SZ $version
Publisher REG_SZ The Kestrova developers
DisplayIcon REG_SZ $windows_program\\kestrova.exe,0
InstallLocation REG_SZ $windows_program
UninstallString REG_SZ "$windows_program\\uninstall.exe"
QuietUninstallString REG_SZ "$windows_program\\uninstall.exe" /S
NoModify REG_DWORD 0x1
NoRepair REG_DWORD 0x1
EOF
)
while IFS= read -r line; do
  grep -qxF "$line" <<<"$entry" || fail "uninstall entry: no \"$line\" in
$entry"
done <<<"$expected_entry"
size=$(sed -n 's/^EstimatedSize REG_DWORD //p' <<<"$entry")
((size > 1000)) 2>/dev/null || fail "uninstall entry: EstimatedSize is \"$size\" (KiB)"

echo "== kestrova.exe started as its shortcut starts it"
# The shortcut's target and working folder are checked above. Wine 10's `start` does not give
# back the exit code of a shortcut's program (it said 4 for a program that ended with 0), so the
# program is started as the shortcut says: the installed kestrova.exe in Documents\Kestrova.
exit_file=$work/exit
(
  cd "$documents"
  { "$wine" "$program/kestrova.exe" >/dev/null 2>&1 && code=0 || code=$?; } 2>/dev/null
  echo "$code" >"$exit_file"
) &
helpers+=($!)
# The first start has no Default.cal yet: it says it creates one, in the working folder.
if wait_for '[[ -n $(visible_window "^Kestrova$") ]]' 60; then
  xdotool key --window "$(visible_window '^Kestrova$')" Return 2>/dev/null || true
else
  fail "no first-run message about Default.cal"
fi
main=""
if wait_for '[[ -n $(visible_window "^Kestrova V$version$") ]]' 60; then
  main=$(visible_window "^Kestrova V$version$")
else
  fail "the main window \"Kestrova V$version\" does not show"
fi
[[ -f "$documents/Default.cal" ]] || fail "Default.cal is not in $documents"
if [[ -n "$main" ]]; then
  # Help > About Kestrova, closed with its OK.
  xdotool key --window "$main" alt+h 2>/dev/null
  sleep 0.5
  xdotool key --window "$main" a 2>/dev/null
  if wait_for '[[ -n $(visible_window "^About Kestrova$") ]]' 20; then
    xdotool key --window "$(visible_window '^About Kestrova$')" Return 2>/dev/null || true
    wait_for '[[ -z $(visible_window "^About Kestrova$") ]]' 10 || fail "the About box stays"
  else
    fail "Help > About Kestrova shows no box"
  fi
  xdotool key --window "$main" alt+f 2>/dev/null
  sleep 0.5
  xdotool key --window "$main" x 2>/dev/null
fi
if ! wait_for "[[ -s '$exit_file' ]]" 30; then
  fail "the program did not end after File > Exit"
  "$wineserver" -k
elif [[ $(cat "$exit_file") != 0 ]]; then
  fail "exit code $(cat "$exit_file") after File > Exit, not 0"
fi
grep -qx 'LastOpened REG_SZ Default.cal' <<<"$(registry_values "$settings_key")" ||
  fail "the program wrote no settings: $(registry_values "$settings_key")"

echo "== silent uninstall by the entry's QuietUninstallString"
# Until Wine has let the ended program go, its file is still in use and cannot be removed.
timeout 60 "$wineserver" -w || fail "Wine's processes do not end after File > Exit"
quiet=$(sed -n 's/^QuietUninstallString REG_SZ //p' <<<"$entry")
# "C:\...\uninstall.exe" /S: the quoted path, then its arguments.
uninstaller=$(sed -n 's/^"\([^"]*\)".*/\1/p' <<<"$quiet")
read -r -a arguments <<<"${quiet#\""$uninstaller"\"}"
"$wine" "$uninstaller" "${arguments[@]}" || fail "the uninstaller ended with $?"
# The uninstaller runs on from a copy of itself in the temporary folder.
wait_for "[[ ! -e '$program' ]]" 60 || fail "the program's folder is left: $(ls -R "$program")"
[[ ! -e "$shortcut" ]] || fail "the shortcut is left"
[[ -z $(registry_values "$uninstall_key") ]] || fail "the uninstall entry is left"
grep -qx 'LastOpened REG_SZ Default.cal' <<<"$(registry_values "$settings_key")" ||
  fail "the settings are gone"
[[ -f "$documents/Default.cal" ]] || fail "the calibration file in $documents is gone"

if ((failures > 0)); then
  echo "$failures installer checks failed" >&2
  exit 1
fi
echo "All installer checks passed."
