#!/usr/bin/env bash
# Builds the native preset, unpacks the benchmark pictures and prints the comparison table.
#   ./bench.sh [--min-time SECONDS] [--rounds N] [--filter TEXT]
set -euo pipefail
cd "$(dirname "$0")"
. cmake/setup-debian.sh
install_dependencies
cmake --preset native >/dev/null
cmake --build --preset native --target zag5_bench z5 -j2 >/dev/null
bench/pictures.sh >/dev/null
build/native/bench/zag5_bench --pictures bench/pictures "$@"
echo
bench/batch_scaling.sh build/native/cli/z5 1 2
echo
bench/viewer_load.sh
bench/thumbnail_cost.sh build/native/cli/z5
