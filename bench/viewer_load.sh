#!/usr/bin/env bash
# The viewer's load (flags 0, messages pumped, the progress line drawn) against the same load
# with the synchronous flag, on the largest benchmark picture, under Wine.
#   bench/viewer_load.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset native >/dev/null
cmake --build --preset native --target z5 -j2 >/dev/null
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target viewer_load_bench -j2 >/dev/null
bench/pictures.sh >/dev/null

largest=$(for f in bench/pictures/*.png; do
  read -r w h < <(identify -format "%w %h\n" "$f" 2>/dev/null)
  echo "$((w * h)) $f"
done | sort -n | tail -n1 | cut -d' ' -f2-)
out=build/win32/bench
mkdir -p "$out"
z5file=$out/largest.Z5
build/native/cli/z5 encode "$largest" -o "$z5file" --format Z5SS --depth 24 >/dev/null
echo "viewer load of $(basename "$largest") ($(identify -format '%wx%h' "$largest")), Z5SS 24 bits, under Wine:"
cmake/wine-run.sh build/win32/bench/viewer_load_bench.exe "Z:$(realpath "$z5file" | tr / '\\')" "${1:-5}"
