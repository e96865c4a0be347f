# Sourced by the scripts that run kestrova.exe under Wine 10 as a user would (inside
# scripts/wine10-run.sh, which puts that Wine on the PATH): a scratch folder that goes at exit,
# with a new Wine prefix on a virtual display of its own, and the helpers that map COM ports to
# devices, find windows, click, and read what the program left in the registry.
# After desktop_display and desktop_prefix: $work, $WINEPREFIX, $DISPLAY; `helpers+=(PID)` ends
# that process at exit. With scripts/check-helpers.sh: fail, wait_for, visible_window.

# shellcheck source=scripts/check-helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/check-helpers.sh"

wine=$(command -v wine)
wineserver=$(command -v wineserver)
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrova-windows.XXXXXX")
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
# No installer prompts for Wine's .NET and HTML engines; UTF-8 for the text handed to Wine.
export WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8 LC_ALL=C.UTF-8
settings='HKCU\Software\VB and VBA Program Settings'
helpers=()
desktop_close() {
  "$wineserver" -k 2>/dev/null || true
  for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap desktop_close EXIT

# A virtual display of $1 (default 1024x768x24) on a free number.
desktop_display() {
  local display="" n
  for n in $(seq 400 499); do
    if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then display=$n; break; fi
  done
  [[ -n "$display" ]] || { echo "no free display number" >&2; exit 1; }
  Xvfb ":$display" -screen 0 "${1:-1024x768x24}" -nolisten tcp >/dev/null 2>&1 &
  helpers+=($!)
  export DISPLAY=:$display
  wait_for "[[ -e /tmp/.X11-unix/X$display ]]" 10 || { echo "Xvfb did not start" >&2; exit 1; }
}

# A new prefix on the display; with $1, at that many dots per inch.
desktop_prefix() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  "$wine" wineboot -i >/dev/null 2>&1
  if [[ -n "${1:-}" ]]; then
    "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f \
      >/dev/null 2>&1
    "$wineserver" -k
  fi
}

# Maps COM ports to devices, given as "<n>=<path>" words; Wine takes them at its next start.
map_com_ports() {
  local entry
  {
    printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n'
    for entry in "$@"; do printf '"COM%d"="%s"\r\n' "${entry%%=*}" "${entry#*=}"; done
  } >"$work/ports.reg"
  "$wine" reg import "$(windows_path "$work/ports.reg")" >/dev/null 2>&1
  "$wineserver" -k
  "$wine" cmd /c exit >/dev/null 2>&1 || true
  for entry in "$@"; do
    wait_for "[[ \$(readlink '$WINEPREFIX/dosdevices/com${entry%%=*}') == '${entry#*=}' ]]" 20 ||
      return 1
  done
}

windows_path() { sed 's|/|\\|g; s|^|Z:|' <<<"$1"; }
# Waits up to 10 s for a visible window named like $1 and prints its id.
visible_named() { wait_for "[[ -n \$(visible_window '$1') ]]" 10 && visible_window "$1"; }
click() { xdotool mousemove --window "$1" "$2" "$3" click 1 2>/dev/null; }
# Opens the item with access key $3 of the menu with access key $2 in window $1.
menu_item() {
  xdotool key --window "$1" "alt+$2" 2>/dev/null || true
  sleep 0.3
  xdotool key --window "$1" "$3" 2>/dev/null || true
}
# The value of a registry entry as "TYPE DATA", read by another program.
registry_value() {
  # reg writes in the OEM code page, 437 for the locale set above.
  { "$wine" reg query "$settings\\$1\\Settings" /v "$2" 2>/dev/null || true; } |
    iconv -f CP437 -t UTF-8 | tr -d '\r' | sed -n "s/^ *$2    \(REG_[A-Z_]*\)    \(.*\)\$/\1 \2/p"
}
