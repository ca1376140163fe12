#!/bin/bash
# Builds the Debian packages (debian/) from what a clean checkout of this tree holds, the
# uncommitted changes included but nothing of build/: the files go to a scratch copy, and
# dpkg-buildpackage builds there out of tree. Usage: build-deb.sh [OUTDIR] [dpkg-buildpackage
# options...]; the .deb, .changes and .buildinfo files land in OUTDIR (build/deb by default).
# DEB_BUILD_OPTIONS="nocheck parallel=2" leaves the tests out, as usual.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$source_dir/build/deb}
shift || true
version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
work=$(mktemp -d "${TMPDIR:-/tmp}/zag5-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
tree=$work/zag5-$version
mkdir -p "$tree" "$out"

if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # Tracked and new files that .gitignore does not exclude; a tracked file deleted by hand
  # stays out.
  git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
    (cd "$source_dir" && while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done) |
    tar -C "$source_dir" --null -T - -cf - | tar -C "$tree" -xf -
else
  tar -C "$source_dir" --exclude=./build -cf - . | tar -C "$tree" -xf -
fi

(cd "$tree" && dpkg-buildpackage -us -uc -b "$@")
rm -f "$out"/*.deb "$out"/*.changes "$out"/*.buildinfo
mv "$work"/*.deb "$work"/*.changes "$work"/*.buildinfo "$out"/
echo "build-deb.sh: packages in $out:"
ls "$out"
