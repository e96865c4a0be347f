#!/usr/bin/env bash
# Installs what building and testing Kestrova needs from Debian's packages, when it is missing.
# As root it runs apt-get; otherwise it prints the one command a user needs and fails.
# Every build renders the program's icon from its SVG (librsvg2-bin).
# Usage: scripts/ensure-deps.sh [build|test|ci|shoot|windows|deb|debtest]
set -euo pipefail

profile=${1:-build}
packages=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-serialport-dev libqt6serialport6
          qt6-charts-dev libqt6opengl6-dev fonts-dejavu-core libmosquitto-dev qtkeychain-qt6-dev
          librsvg2-bin)
# The tests; the MQTT ones start Debian's broker themselves, on a port of their own, with
# certificates made by openssl, and the keychain ones a session bus with a keyring of their own.
testing=(libgtest-dev libgmock-dev libbenchmark-dev mosquitto mosquitto-clients openssl
         dbus-daemon gnome-keyring)
case "$profile" in
  build) ;;
  test) packages+=("${testing[@]}") ;;
  ci) packages+=("${testing[@]}" clang libclang-rt-14-dev clang-format) ;;
  shoot) packages+=(xvfb xauth xdotool imagemagick) ;;
  # The cross build (mingw-w64, Qt's host tools, GoogleTest's sources, the zip, the icon's .ico,
  # the installer by NSIS) and its tests under Wine on a virtual display (the clipboard reader
  # shows the program's messages), with Debian's MQTT broker and its clients for the publishing
  # check.
  windows) packages+=(g++-mingw-w64-x86-64-posix qt6-base-dev-tools googletest xz-utils zip unzip
                      wine64 xvfb xdotool xclip mosquitto mosquitto-clients
                      icoutils nsis debootstrap openssl) ;;
  # The Linux package and its checks: dpkg-shlibdeps finds its dependencies, then the desktop
  # entry, the metainfo and the package are validated.
  deb) packages+=(dpkg-dev file desktop-file-utils appstream lintian) ;;
  # The package installed into a fresh Debian 12 made by debootstrap.
  debtest) packages=(debootstrap) ;;
  *) echo "usage: $0 [build|test|ci|shoot|windows|deb|debtest]" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "Kestrova needs these Debian packages. Install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
