#!/usr/bin/env bash
# Unpacks the benchmark's pictures from Debian packages into bench/pictures (not committed):
# python3-skimage's sample photographs, sway-backgrounds' wallpapers and two large, detailed
# gnome-backgrounds wallpapers (4096 x 4096), all as PNG. Pictures already there are kept.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out="$here/pictures"
mkdir -p "$out"

skimage=/usr/lib/python3/dist-packages/skimage/data
for name in astronaut chelsea coffee rocket motorcycle_left camera brick page; do
  [ -f "$skimage/$name.png" ] && [ ! -f "$out/skimage-$name.png" ] && cp "$skimage/$name.png" "$out/skimage-$name.png"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert=$(command -v convert-im6.q16 || command -v magick || echo /usr/bin/convert)

# package PREFIX FIND-ARGS...: converts the package's files that FIND-ARGS select to
# PREFIX-NAME.png, unless they are there already.
from_package() {
  local package=$1 prefix=$2
  shift 2
  local missing=0 name
  while IFS= read -r name; do
    [ -f "$out/$prefix-$name.png" ] || missing=1
  done < <(printf '%s\n' "${WANTED[@]}")
  [ $missing -eq 1 ] || return 0
  (cd "$work" && apt-get download "$package" >/dev/null 2>&1) || { echo "cannot download $package" >&2; return 0; }
  local deb
  deb=$(ls "$work/${package}"_*.deb 2>/dev/null | head -n 1 || true)
  [ -n "$deb" ] || return 0
  dpkg-deb -x "$deb" "$work/$package"
  for name in "${WANTED[@]}"; do
    [ -f "$out/$prefix-$name.png" ] && continue
    local file
    file=$(find "$work/$package" -type f -name "$name.*" | sort | head -n 1)
    [ -n "$file" ] && "$convert" "$file" -strip "$out/$prefix-$name.png"
  done
}

WANTED=(Sway_Wallpaper_Blue_1136x640 Sway_Wallpaper_Blue_1136x640_Portrait Sway_Wallpaper_Blue_1366x768)
from_package sway-backgrounds sway
# The most detailed of its 4096 x 4096 pictures: many small shapes, and soft gradients.
WANTED=(pixels-l adwaita-l)
from_package gnome-backgrounds gnome
ls "$out"
