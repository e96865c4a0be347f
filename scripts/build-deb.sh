#!/usr/bin/env bash
# Builds the Debian package dist/kestrova_<version>_amd64.deb with CPack, in build-deb/ (a
# Release build without tests), its dependencies found by dpkg-shlibdeps.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-deps.sh build
scripts/ensure-deps.sh deb
build=build-deb
# Built as Debian builds its own packages: fortified library calls, a strong stack protector, a
# position-independent program with its relocations read-only before main() (full RELRO).
# One warning those bring stays a warning: GCC 12 sees an overlap in std::string's copying that
# is not there.
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS) -Wno-error=restrict" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" \
  -DKESTROVA_TESTS=OFF -DKESTROVA_BENCH=OFF -DKESTROVA_WERROR="${CI:+ON}" >/dev/null
cmake --build "$build"
(cd "$build" && cpack -G DEB >/dev/null)
version=$(sed -n 's/^project(Kestrova VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=dist/kestrova_${version}_$(dpkg --print-architecture).deb
[[ -f "$deb" ]] || { echo "CPack made no $deb" >&2; exit 1; }
echo "$deb"
