#!/usr/bin/env bash
# Unpacks the benchmark's pictures from Debian packages into bench/pictures (not committed):
# python3-skimage's sample photographs and sway-backgrounds' wallpapers, all as PNG.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out="$here/pictures"
mkdir -p "$out"
[ -n "$(ls -A "$out" 2>/dev/null)" ] && exit 0

skimage=/usr/lib/python3/dist-packages/skimage/data
for name in astronaut chelsea coffee rocket motorcycle_left camera brick page; do
  [ -f "$skimage/$name.png" ] && cp "$skimage/$name.png" "$out/skimage-$name.png"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get download sway-backgrounds >/dev/null 2>&1) || true
deb=$(ls "$work"/sway-backgrounds_*.deb 2>/dev/null | head -n 1 || true)
if [ -n "$deb" ]; then
  dpkg-deb -x "$deb" "$work/x"
  convert=$(command -v convert-im6.q16 || command -v magick || echo /usr/bin/convert)
  n=0
  while IFS= read -r -d '' f; do
    n=$((n + 1))
    [ $n -gt 3 ] && break
    "$convert" "$f" -strip "$out/sway-$(basename "${f%.*}").png"
  done < <(find "$work/x" -type f \( -name '*.png' -o -name '*.jpg' \) -print0 | sort -z)
fi
ls "$out"
