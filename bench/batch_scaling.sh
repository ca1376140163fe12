#!/usr/bin/env bash
# How `z5 decode -j N` scales over many files: throughput with N jobs against one job.
#   bench/batch_scaling.sh Z5_BINARY [JOBS...]      (default JOBS: 1 2)
set -euo pipefail
z5=$1
shift
jobs=("$@")
[ ${#jobs[@]} -gt 0 ] || jobs=(1 2)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /dev/shm/zag5-batch.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT

# Forty files made from the benchmark photographs, Z5SS at 24 bits.
mkdir -p "$work/in"
n=0
for png in "$here"/pictures/*.png; do
  "$z5" encode "$png" -o "$work/in/p$n.Z5" >/dev/null
  n=$((n + 1))
done
[ $n -gt 0 ] || { echo "no pictures: run bench/pictures.sh first" >&2; exit 1; }
for i in $(seq 1 40); do cp "$work/in/p$((i % n)).Z5" "$work/in/f$i.Z5"; done
rm -f "$work"/in/p*.Z5

seconds_for() {
  rm -rf "$work/out" && mkdir "$work/out"
  local start end
  start=$(date +%s.%N)
  "$z5" decode "$work"/in/*.Z5 -d "$work/out" -j "$1" >/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }' 
}

base=$(seconds_for 1)
printf 'z5 decode of 40 files: %d job   %6.2f s\n' 1 "$base"
for j in "${jobs[@]}"; do
  [ "$j" -eq 1 ] && continue
  t=$(seconds_for "$j")
  awk -v j="$j" -v t="$t" -v b="$base" \
    'BEGIN { printf "z5 decode of 40 files: %d jobs  %6.2f s   speed-up %.2f of %d  [>= %.1f]\n", j, t, b / t, j, 0.8 * j }' 
done
