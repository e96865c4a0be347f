#!/usr/bin/env bash
# Runs a command with Wine 10 as its `wine`, `wine64` and `wineserver`: Debian trixie's Wine from
# the tree scripts/wine10-root.sh keeps (made when missing), run with this machine's display,
# pseudo-terminals and files. The tree sees /proc, /dev, this clone, the current folder and the
# temporary folder through bind mounts in a mount namespace of this run's own; they are undone
# when the command ends, and no other process on the machine ever sees them.
# Usage: scripts/wine10-run.sh COMMAND [ARGUMENTS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [[ -z "${KESTROVA_WINE10_SESSION:-}" ]]; then
  KESTROVA_WINE10_SESSION=$("$here/wine10-root.sh")
  export KESTROVA_WINE10_SESSION
  exec unshare --mount --propagation private "$here/wine10-run.sh" "$@"
fi

root=$KESTROVA_WINE10_SESSION
clone=$(dirname "$here")
temporary=${TMPDIR:-/tmp}
temporary=${temporary%/}
mounted=()
bin=""
undo() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" || true
  done
  [[ -z "$bin" ]] || rm -rf "$bin"
}
trap undo EXIT
trap 'exit 130' INT TERM HUP

# Binds $1 at the same path inside the tree; folders already seen through an earlier one are
# left as they are.
bind() {
  local folder=$1 bound
  [[ -d "$folder" ]] || return 0
  for bound in "${mounted[@]}"; do
    case "$root$folder/" in "$bound"/*) return 0 ;; esac
  done
  mkdir -p "$root$folder"
  mount --bind "$folder" "$root$folder"
  mounted+=("$root$folder")
}
for folder in /proc /dev; do bind "$folder"; done
# Mounts of their own inside /dev, which its bind does not carry.
mount --bind /dev/pts "$root/dev/pts" && mounted+=("$root/dev/pts")
if mountpoint -q /dev/shm; then mount --bind /dev/shm "$root/dev/shm" && mounted+=("$root/dev/shm"); fi
for folder in "$clone" "$(pwd -P)" "$temporary"; do bind "$folder"; done

bin=$(mktemp -d "$temporary/kestrova-wine10.XXXXXX")
# Debian's Wine 10 aborts ("free(): invalid pointer") whenever TMPDIR is set. A folder the tree
# does not see as the same folder is no place to start from: those start at the root.
cat >"$bin/wine" <<EOF
#!/bin/sh
folder=\$(pwd -P)
[ "\$(stat -c %d:%i "\$folder")" = "\$(stat -c %d:%i "$root\$folder" 2>/dev/null)" ] || folder=/
exec chroot "$root" /usr/bin/env -u TMPDIR --chdir="\$folder" WINELOADER=/usr/lib/wine/wine64 \\
  /usr/lib/wine/wine64 "\$@"
EOF
cat >"$bin/wineserver" <<EOF
#!/bin/sh
exec chroot "$root" /usr/bin/env -u TMPDIR /usr/lib/wine/wineserver "\$@"
EOF
chmod +x "$bin/wine" "$bin/wineserver"
ln -s wine "$bin/wine64"
export PATH=$bin:$PATH

status=0
"$@" || status=$?
exit "$status"
