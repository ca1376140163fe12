#!/usr/bin/env bash
# What `z5 thumbnail` costs beside a plain decode, for the largest benchmark picture file: the best
# of five runs of each, the decode writing BMP so that PNG compression of the big picture
# does not hide the shrink.
#   bench/thumbnail_cost.sh Z5_BINARY
set -euo pipefail
z5=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /dev/shm/zag5-thumb.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT

largest=$(ls -S "$here"/pictures/*.png 2>/dev/null | head -n 1 || true)
[ -n "$largest" ] || { echo "no pictures: run bench/pictures.sh first" >&2; exit 1; }
"$z5" encode "$largest" -o "$work/big.Z5" >/dev/null

best_of_five() {
  local best= start end t
  for _ in 1 2 3 4 5; do
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
    best=$(awk -v t="$t" -v b="${best:-$t}" 'BEGIN { print (t < b ? t : b) }')
  done
  echo "$best"
}

decode=$(best_of_five "$z5" decode "$work/big.Z5" -o "$work/big.bmp")
thumb=$(best_of_five "$z5" thumbnail "$work/big.Z5" "$work/big.png")
awk -v d="$decode" -v t="$thumb" -v n="$(basename "$largest")" \
  'BEGIN { printf "z5 thumbnail of %s: %.3f s, decode %.3f s, ratio %.2f  [<= 1.2]\n", n, t, d, t / d }'
