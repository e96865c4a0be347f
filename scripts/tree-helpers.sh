# Mounting helpers for the scripts that make and use throw-away system trees (the Debian 12 tree
# of the package check, the Wine 10 tree of the Windows checks). Sourced, not run.

# Mount points under $1, deepest first.
mounts_under() {
  awk -v top="$1/" '{ gsub(/\\040/, " ", $5); if (index($5 "/", top) == 1) print $5 }' \
    /proc/self/mountinfo | sort -r
}
# Unmounts everything under $1, then removes it; a tree something is still mounted in is left
# where it is and named.
remove_tree() {
  local mount mounted
  while IFS= read -r mount; do
    umount "$mount" 2>/dev/null || umount -l "$mount" || true
  done < <(mounts_under "$1")
  mounted=$(mounts_under "$1")
  if [[ -n "$mounted" ]]; then
    echo "left $1 in place: still mounted there: $mounted" >&2
    return 0
  fi
  rm -rf --one-file-system "$1"
}
