#!/usr/bin/env bash
# Whole-process decode of the benchmark's two largest graphics to BMP: `z5 decode` of their
# Z5SF and Z5SS files against ImageMagick's libpng-based decode of the PNG, the best of five
# runs of each, with the process's user and system time so that reading, decoding and
# writing can be told apart.
#   bench/decode_to_bmp.sh Z5_BINARY
set -euo pipefail
z5=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /dev/shm/zag5-bmp.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT
convert=$(command -v convert-im6.q16 || command -v convert || true)

# Prints "real user sys" of the fastest of five runs.
best_of_five() {
  local best= line
  for _ in 1 2 3 4 5; do
    /usr/bin/time -o "$work/time" -f "%e %U %S" "$@" >/dev/null 2>&1
    line=$(tail -n 1 "$work/time")
    if [ -z "$best" ] || awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then best=$line; fi
  done
  echo "$best"
}

printf '%-22s %-8s %8s %8s %8s %10s\n' picture decoder real user sys "png/this"
for picture in $(ls -S "$here"/pictures/*.png 2>/dev/null | head -n 2); do
  name=$(basename "$picture" .png)
  png=(0 0 0)
  if [ -n "$convert" ]; then
    read -r -a png <<<"$(best_of_five "$convert" "$picture" "$work/png.bmp")"
    printf '%-22s %-8s %8.3f %8.3f %8.3f\n' "$name" libpng "${png[0]}" "${png[1]}" "${png[2]}"
  fi
  for format in Z5SF Z5SS; do
    "$z5" encode "$picture" -o "$work/$format.Z5" --format "$format" --depth 24 >/dev/null
    read -r -a t <<<"$(best_of_five "$z5" decode "$work/$format.Z5" -o "$work/$format.bmp")"
    printf '%-22s %-8s %8.3f %8.3f %8.3f %10.2f\n' "$name" "$format" "${t[0]}" "${t[1]}" "${t[2]}" \
      "$(awk -v p="${png[0]}" -v z="${t[0]}" 'BEGIN { print (z > 0 ? p / z : 0) }')"
  done
done
