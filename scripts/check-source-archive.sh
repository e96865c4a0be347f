#!/usr/bin/env bash
# Checks that the source archive in the Windows zip is exactly `git archive` of the commit
# checked out: the same files, byte for byte, and none of the builder's untracked files.
# Usage: scripts/check-source-archive.sh [ZIP] (default: dist/Kestrova-<version>-win64.zip)
set -euo pipefail
cd "$(dirname "$0")/.."

version=$(sed -n 's/^project(Kestrova VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zip=${1:-dist/Kestrova-$version-win64.zip}
member=source/Kestrova-$version-source.zip
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

unzip -q -d "$work/shipped" "$zip" "$member"
git archive --format=zip -o "$work/expected.zip" HEAD
if cmp -s "$work/expected.zip" "$work/shipped/$member"; then
  echo "The source archive is git archive of $(git rev-parse --short HEAD)."
  exit 0
fi
echo "FAIL: $member in $zip is not git archive of HEAD:" >&2
diff <(unzip -Z1 "$work/expected.zip" | sort) <(unzip -Z1 "$work/shipped/$member" | sort) >&2 &&
  echo "(the same files, with other contents)" >&2
exit 1
