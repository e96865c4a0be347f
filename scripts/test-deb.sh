#!/usr/bin/env bash
# Installs the Debian package into a fresh Debian 12 as a user would (apt-get install ./PACKAGE),
# starts the installed Kestrova there on a virtual display, and removes it again.
# Usage: scripts/test-deb.sh [PACKAGE.deb]   (default: dist/kestrova_<version>_amd64.deb, made
# by scripts/build-deb.sh when missing). Needs root (debootstrap, chroot, mounts).
# The fresh system is a bookworm minbase tree made once with debootstrap from the mirror apt
# already uses, kept in KESTROVA_BOOKWORM_ROOT (default /var/cache/kestrova/bookworm-minbase,
# outside the clone), and used through a throw-away overlay, so every run starts from it untouched.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

if [[ $(id -u) -ne 0 ]]; then
  echo "scripts/test-deb.sh needs root (debootstrap, chroot and mounts)." >&2
  exit 1
fi
export PATH=$PATH:/usr/sbin:/sbin
# In a mount namespace of its own: whatever is mounted here ends with this script, however it
# ends, and is never seen by the rest of the system.
if [[ -z ${KESTROVA_DEB_NAMESPACE:-} ]]; then
  KESTROVA_DEB_NAMESPACE=1 exec unshare --mount --propagation private "$0" "$@"
fi

scripts/ensure-deps.sh debtest
version=$(sed -n 's/^project(Kestrova VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=${1:-dist/kestrova_${version}_$(dpkg --print-architecture).deb}
[[ $# -gt 0 || -f "$deb" ]] || scripts/build-deb.sh >/dev/null
[[ -f "$deb" ]] || { echo "no package $deb" >&2; exit 1; }
deb=$(realpath "$deb")

root_cache=${KESTROVA_BOOKWORM_ROOT:-/var/cache/kestrova/bookworm-minbase}
root_cache=${root_cache%/}
stamp=$root_cache/.kestrova-bookworm

# shellcheck source=scripts/tree-helpers.sh
source scripts/tree-helpers.sh

# The archive serving each of Debian 12's suites, as apt on this machine knows them.
site_of() {
  # shellcheck disable=SC2016 # apt's own field names
  apt-get indextargets --format '$(SITE)' "Release: $1" "Identifier: Packages" 2>/dev/null |
    head -n 1
}
mirror=${KESTROVA_DEBIAN_MIRROR:-$(site_of bookworm)}
mirror=${mirror:-http://deb.debian.org/debian}
security=$(site_of bookworm-security)
security=${security:-http://deb.debian.org/debian-security}

# The cached tree, made whole or not at all: one maker at a time, in a folder of its own that
# takes the tree's name in one rename when it is complete.
make_tree() {
  local building started
  mkdir -p "$(dirname "$root_cache")"
  exec 9>"$root_cache.lock"
  flock 9
  [[ -f "$stamp" ]] && return 0
  for stale in "$root_cache".tmp.*; do
    [[ -d "$stale" ]] && remove_tree "$stale"
  done
  building=$(mktemp -d "$root_cache.tmp.XXXXXX")
  # shellcheck disable=SC2064 # the folder of this maker
  trap "remove_tree '$building'" EXIT
  echo "Making the Debian 12 tree $root_cache from $mirror (once)" >&2
  started=$SECONDS
  if ! debootstrap --variant=minbase bookworm "$building" "$mirror" >"$building.log" 2>&1; then
    tail -n 20 "$building.log" >&2
    rm -f "$building.log"
    echo "debootstrap failed" >&2
    exit 1
  fi
  rm -f "$building.log" "$building"/var/cache/apt/archives/*.deb
  [[ -z $(mounts_under "$building") ]] || { echo "debootstrap left mounts behind" >&2; exit 1; }
  # What a fresh Debian 12 installation reads: the release, its updates and security fixes.
  cat >"$building/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security bookworm-security main
EOF
  echo "bookworm minbase from $mirror" >"$building/.kestrova-bookworm"
  mv -T "$building" "$root_cache"
  trap - EXIT
  echo "Made $root_cache ($(du -sh --one-file-system "$root_cache" | cut -f1)) in" \
    "$((SECONDS - started)) s" >&2
}

started=$SECONDS
[[ -f "$stamp" ]] || make_tree
exec 9>&-
made=$((SECONDS - started))

# This run's system: the cached tree below an overlay whose changes are thrown away (a copy where
# the kernel has no overlay file system).
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrova-deb.XXXXXX")
trap 'remove_tree "$work"' EXIT
root=$work/root
mkdir -p "$root" "$work/upper" "$work/overlay-work"
if ! mount -t overlay overlay -o "lowerdir=$root_cache,upperdir=$work/upper,workdir=$work/overlay-work" \
    "$root" 2>/dev/null; then
  cp -a "$root_cache/." "$root"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
for dir in /proc /dev /dev/pts; do
  mount --bind "$dir" "$root$dir"
done
mkdir -p "$root/mnt/package" "$root/mnt/checks"
mount --bind -o ro "$(dirname "$deb")" "$root/mnt/package"
mount --bind -o ro "$repo/scripts" "$root/mnt/checks"

echo "== the Debian package in a fresh Debian 12: $(basename "$deb")"
checked=$SECONDS
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
  DEBIAN_FRONTEND=noninteractive /bin/bash /mnt/checks/deb-checks.sh \
  "/mnt/package/$(basename "$deb")" "$version"
echo "test-deb: the tree ready in ${made} s (0 when cached), the checks in" \
  "$((SECONDS - checked)) s, $((SECONDS - started)) s in all"
