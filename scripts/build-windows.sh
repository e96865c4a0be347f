#!/usr/bin/env bash
# Cross-builds the Windows program (static: no DLL beside it) and its test executables with
# mingw-w64 in build-windows/, packs dist/Kestrova-<version>-win64.zip, and makes the
# installer dist/Kestrova-<version>-win64-setup.exe from the same files with NSIS.
# Qt for Windows: the prefix KESTROVA_WINDOWS_QT names, else the tarball in
# ../shared/toolchains/, unpacked once into build-windows-qt/; the MQTT client library with TLS
# likewise (KESTROVA_WINDOWS_MOSQUITTO, else the toolchains' mosquitto-tls-mingw64 tarball, with
# its static OpenSSL), and QtKeychain (KESTROVA_WINDOWS_QTKEYCHAIN, else qtkeychain-mingw64).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-deps.sh windows
version=$(sed -n 's/^project(Kestrova VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
build=build-windows
toolchains=../shared/toolchains

# Unpacks toolchain tarball $1 into build-windows-qt/ once (again when the tarball is newer) and
# prints the folder $2 it holds.
unpack_once() {
  local tarball=$1 folder=$PWD/build-windows-qt/$2
  if [[ ! -f "$folder/.unpacked" || "$tarball" -nt "$folder/.unpacked" ]]; then
    echo "Unpacking $(basename "$tarball")" >&2
    rm -rf "$folder" && mkdir -p build-windows-qt
    tar -xJf "$tarball" -C build-windows-qt
    touch "$folder/.unpacked"
  fi
  echo "$folder"
}
qt=${KESTROVA_WINDOWS_QT:-$(unpack_once "$toolchains/qt6-mingw64-6.4.2.tar.xz" qt6-mingw64)}
qt=$(cd "$qt" && pwd)
mosquitto=${KESTROVA_WINDOWS_MOSQUITTO:-$(unpack_once \
  "$toolchains/mosquitto-tls-mingw64-2.0.11.tar.xz" mosquitto-tls-mingw64)}
mosquitto=$(cd "$mosquitto" && pwd)
qtkeychain=${KESTROVA_WINDOWS_QTKEYCHAIN:-$(unpack_once \
  "$toolchains/qtkeychain-mingw64-0.13.2.tar.xz" qtkeychain-mingw64)}
qtkeychain=$(cd "$qtkeychain" && pwd)
toolchain=(-DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake")
# A Qt unpacked anywhere but the prefix it was built for names its compilers file itself.
if [[ -f "$qt/lib/cmake/mingw-w64-x86_64-posix.cmake" ]]; then
  toolchain+=(-DQT_CHAINLOAD_TOOLCHAIN_FILE="$qt/lib/cmake/mingw-w64-x86_64-posix.cmake")
fi
wine=$(command -v wine || command -v wine64 || echo /usr/lib/wine/wine64)

werror=OFF
[[ -n "${CI:-}" ]] && werror=ON
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${toolchain[@]}" \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_EXE_LINKER_FLAGS=-static \
  -DKESTROVA_WERROR=$werror \
  -DKESTROVA_GTEST_SOURCE=/usr/src/googletest/googletest \
  -DKESTROVA_MOSQUITTO_PREFIX="$mosquitto" \
  -DQt6Keychain_DIR="$qtkeychain/lib/cmake/Qt6Keychain" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" >/dev/null
cmake --build "$build"

# The zip: the program, the read-me for Windows users, the licences, and the source with its
# build recipe, with which a user can relink the program against another Qt (Qt's LGPL).
zip=dist/Kestrova-$version-win64.zip
stage=$build/package
rm -rf "$stage" && mkdir -p "$stage/licenses/Qt" "$stage/licenses/mosquitto" "$stage/source" dist
x86_64-w64-mingw32-strip -o "$stage/kestrova.exe" "$build/kestrova.exe"
sed 's/$/\r/' packaging/windows/README.txt >"$stage/README.txt"
sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"
tar -xJf "$toolchains/src/qtserialport-6.4.2.tar.xz" -C "$stage/licenses/Qt" \
  --strip-components=2 --wildcards 'qtserialport-6.4.2/LICENSES/*GPL*'
# What Qt's base holds from others (zlib, PCRE2, HarfBuzz, FreeType, libpng, libjpeg and more),
# as Debian records it for the same Qt source; and the mingw-w64 runtime linked in.
cp /usr/share/doc/libqt6core6/copyright "$stage/licenses/Qt/qtbase-copyright.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$stage/licenses/mingw-w64-runtime.txt"
# The MQTT client library linked in: its licence (EPL 2.0 or EDL 1.0, the user's choice).
for file in LICENSE.txt epl-v20 edl-v10; do
  cp "$mosquitto/$file" "$stage/licenses/mosquitto/${file%.txt}.txt"
done
# Its TLS comes from the static OpenSSL linked in with it (Apache 2.0), and the password's
# keychain from the static QtKeychain (BSD).
if [[ -f "$mosquitto/openssl-LICENSE.txt" ]]; then
  cp "$mosquitto/openssl-LICENSE.txt" "$stage/licenses/openssl-LICENSE.txt"
fi
cp "$qtkeychain/COPYING" "$stage/licenses/qtkeychain-COPYING.txt"
# Exactly the commit built, never the builder's own files (calibrations, recordings) that lie
# untracked in the tree; CI compares it with `git archive HEAD` (scripts/check-source-archive.sh).
if ! git rev-parse --verify -q HEAD >/dev/null; then
  echo "The source archive is made from git: build from a git checkout." >&2
  exit 1
fi
if [[ -n "$(git status --porcelain --untracked-files=no)" ]]; then
  echo "Warning: changes not committed are built in, but not in the source archive." >&2
fi
git archive --format=zip -o "$stage/source/Kestrova-$version-source.zip" HEAD
cp "$toolchains/make-qt6-mingw64.sh" "$stage/source/"
rm -f "$zip"
(cd "$stage" && zip -q -X -r "../../$zip" .)
echo "$zip"

# The installer: the same files, for one user, with a Start-menu shortcut and an uninstaller.
setup=dist/Kestrova-$version-win64-setup.exe
rm -f "$setup"
makensis -V2 -WX -DVERSION="$version" -DSTAGE="$PWD/$stage" -DICON="$PWD/$build/icons/kestrova.ico" \
  -DOUTFILE="$PWD/$setup" packaging/windows/kestrova.nsi
echo "$setup"
