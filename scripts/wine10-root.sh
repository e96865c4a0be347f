#!/usr/bin/env bash
# Prints the folder of a Debian trixie tree with Wine 10 in it, for running the Windows program's
# checks; makes it when it is missing (debootstrap from the mirror apt already uses: about a
# minute and 1.1 GB), so that later runs on this machine reuse it.
# The tree: KESTROVA_WINE10_ROOT, else /var/cache/kestrova/wine10-trixie (outside the clone).
# The mirror: KESTROVA_DEBIAN_MIRROR, else the Debian archive named in apt's sources.
# Needs root, for debootstrap.
set -euo pipefail

root=${KESTROVA_WINE10_ROOT:-/var/cache/kestrova/wine10-trixie}
root=${root%/}
stamp=$root/.kestrova-wine10
# A tree someone made by hand is as good, if its Wine is there.
ready() { [[ -f "$stamp" || -x "$root/usr/lib/wine/wine64" ]]; }
if ready; then
  echo "$root"
  exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
  echo "Making the Wine 10 tree $root needs root (debootstrap)." >&2
  exit 1
fi
command -v debootstrap >/dev/null ||
  PATH=$PATH:/usr/sbin:/sbin command -v debootstrap >/dev/null ||
  { echo "debootstrap is missing (scripts/ensure-deps.sh windows installs it)" >&2; exit 1; }
export PATH=$PATH:/usr/sbin:/sbin

# The URI of the Debian archive that carries this system's own release, from the one-line
# (sources.list) or the deb822 (*.sources) form.
debian_mirror() {
  local codename files=()
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [[ -f /etc/apt/sources.list ]] && files+=(/etc/apt/sources.list)
  for file in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [[ -f "$file" ]] && files+=("$file")
  done
  ((${#files[@]} > 0)) || return 0
  awk -v codename="$codename" '
    function take(uri) { if (uri ~ /^(https?|ftp):\/\// && found == "") found = uri }
    # One-line form: deb [options] URI suite components
    $1 == "deb" {
      i = 2
      if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
      if ($(i + 1) == codename) take($i)
      next
    }
    # deb822 form: a stanza of fields, ended by a blank line.
    /^[ \t]*$/ { if (types && suites) take(uris); types = suites = 0; uris = ""; next }
    tolower($1) == "types:" { for (f = 2; f <= NF; f++) if ($f == "deb") types = 1 }
    tolower($1) == "uris:" { uris = $2 }
    tolower($1) == "suites:" { for (f = 2; f <= NF; f++) if ($f == codename) suites = 1 }
    END { if (types && suites) take(uris); print found }
  ' "${files[@]}"
}

mirror=${KESTROVA_DEBIAN_MIRROR:-$(debian_mirror)}
mirror=${mirror:-http://deb.debian.org/debian}
parent=$(dirname "$root")
mkdir -p "$parent"

# One maker at a time; whoever waited finds the tree made.
exec 9>"$root.lock"
flock 9
if ready; then
  echo "$root"
  exit 0
fi

# shellcheck source=scripts/tree-helpers.sh
source "$(dirname "$0")/tree-helpers.sh"

# Trees from makers that were cut short.
for stale in "$root".tmp.*; do
  [[ -d "$stale" ]] && remove_tree "$stale"
done

building=$(mktemp -d "$root.tmp.XXXXXX")
trap 'remove_tree "$building"' EXIT
echo "Making the Wine 10 tree $root from $mirror (once; about a minute)" >&2
started=$SECONDS
# In a mount namespace of its own, so that nothing debootstrap mounts outlives it.
if ! unshare --mount --propagation private \
    debootstrap --variant=minbase --include=wine64 trixie "$building" "$mirror" \
    >"$building.log" 2>&1; then
  tail -n 20 "$building.log" >&2
  rm -f "$building.log"
  echo "debootstrap failed" >&2
  exit 1
fi
rm -f "$building.log"
rm -f "$building"/var/cache/apt/archives/*.deb
[[ -x "$building/usr/lib/wine/wine64" ]] || { echo "the new tree has no Wine" >&2; exit 1; }
[[ -z $(mounts_under "$building") ]] || { echo "debootstrap left mounts behind" >&2; exit 1; }
chroot "$building" dpkg-query -W -f='wine64 ${Version}\n' wine64 >"$building/.kestrova-wine10"
# Whole or not at all: the finished tree takes its name in one rename.
mv -T "$building" "$root"
trap - EXIT
echo "Made $root ($(cat "$stamp"), $(du -sh --one-file-system "$root" | cut -f1)) in" \
  "$((SECONDS - started)) s" >&2
echo "$root"
