# Sourced by the check scripts that drive a program on a display: failures counted rather than
# ending at the first, waiting for a condition, finding a window by its name.
# shellcheck shell=bash

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# Waits up to $2 whole seconds for "$1" to succeed, timed to the microsecond.
wait_for() {
  local deadline=$((${EPOCHREALTIME/./} + $2 * 1000000))
  until eval "$1"; do
    ((${EPOCHREALTIME/./} < deadline)) || return 1
    sleep 0.1
  done
}
# The id of the visible window whose name matches $1, if any.
visible_window() { { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; } | head -n 1; }
