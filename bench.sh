#!/usr/bin/env bash
# Builds the native preset, unpacks the benchmark pictures, prints the comparison table and
# PNG writing figures, writes the table as CSV and a chart, and measures batch scaling.
#   ./bench.sh [--min-time SECONDS] [--rounds N] [--filter TEXT]
# Results: build/native/bench/results.csv, results.svg and summary.md.
set -euo pipefail
cd "$(dirname "$0")"
. cmake/setup-debian.sh
install_dependencies
cmake --preset native >/dev/null
cmake --build --preset native --target zag5_bench z5 -j2 >/dev/null
bench/pictures.sh >/dev/null
results=build/native/bench
build/native/bench/zag5_bench --pictures bench/pictures --csv "$results/results.csv" "$@"
echo
/usr/bin/python3 bench/chart.py "$results/results.csv" "$results/results.svg" "$results/summary.md"
echo "chart: $results/results.svg"
echo
bench/batch_scaling.sh build/native/cli/z5
echo
bench/viewer_load.sh
bench/thumbnail_cost.sh build/native/cli/z5
echo
# WebAssembly against native on the same pictures (bench/wasm_bench.mjs).
cmake --preset wasm >/dev/null && cmake --build --preset wasm -j2 --target zag5_wasm_simd zag5_wasm_plain \
  zag5_library_timer_simd zag5_library_timer_plain >/dev/null
node bench/wasm_bench.mjs
cmake --build --preset native --target zag5_shared -j2 >/dev/null && /usr/bin/python3 bench/dask_scaling.py build/native/cli/z5 build/native/codec/libzag5.so.0
echo
bench/decode_to_bmp.sh build/native/cli/z5
