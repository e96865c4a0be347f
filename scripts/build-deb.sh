#!/usr/bin/env bash
# Builds the Debian package dist/kestrova_<version>_amd64.deb with CPack, in build-deb/ (a
# Release build without tests), its dependencies found by dpkg-shlibdeps.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-deps.sh build
scripts/ensure-deps.sh deb
build=build-deb
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DKESTROVA_TESTS=OFF -DKESTROVA_BENCH=OFF -DKESTROVA_WERROR="${CI:+ON}" >/dev/null
cmake --build "$build"
(cd "$build" && cpack -G DEB >/dev/null)
version=$(sed -n 's/^project(Kestrova VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=dist/kestrova_${version}_$(dpkg --print-architecture).deb
[[ -f "$deb" ]] || { echo "CPack made no $deb" >&2; exit 1; }
echo "$deb"
