#!/bin/bash
# Builds the fuzz targets with clang and libFuzzer and runs each for a bounded time.
#
#   ./fuzz.sh [SECONDS]      SECONDS for each target, 60 when not given
#
# The corpus grows in fuzz/corpus/<target>/ and is kept between runs; the seed inputs that the
# build writes are read too. An input that breaks a target is kept as
# fuzz/corpus/artifacts/<target>-crash-..., and the script then exits with status 1.
set -euo pipefail
cd "$(dirname "$0")"

SECONDS_EACH=${1:-60}
BUILD_DIR=${ZAG5_FUZZ_BUILD_DIR:-build/fuzz}
JOBS=${JOBS:-2}
TARGETS=(load header bmp roundtrip)

if ! [[ $SECONDS_EACH =~ ^[0-9]+$ ]] || [ "$SECONDS_EACH" -eq 0 ]; then
  echo "usage: $0 [SECONDS]" >&2
  exit 2
fi

CC=clang-14 CXX=clang++-14 cmake -S . -B "$BUILD_DIR" -DZAG5_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target zag5_fuzz_seeds "${TARGETS[@]/#/zag5_fuzz_}"

mkdir -p fuzz/corpus/artifacts
failed=()
for target in "${TARGETS[@]}"; do
  corpus=fuzz/corpus/$target
  log=$BUILD_DIR/fuzz-$target.log
  mkdir -p "$corpus"
  echo "=== fuzz $target for ${SECONDS_EACH}s"
  status=0
  # New inputs go to the first directory only; the seeds stay as the build wrote them.
  "$BUILD_DIR/fuzz/zag5_fuzz_$target" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="fuzz/corpus/artifacts/$target-" \
    "$corpus" "$BUILD_DIR/fuzz/seeds/$target" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  echo "$target: ${runs:-?} runs, corpus $(find "$corpus" -type f | wc -l) files"
  echo "$(date -u +%FT%TZ) $target ${SECONDS_EACH}s ${runs:-0} runs status $status" >>fuzz/corpus/history.log
  if [ "$status" -ne 0 ]; then
    failed+=("$target")
    tail -n 60 "$log"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: failures in: ${failed[*]} (inputs in fuzz/corpus/artifacts/)" >&2
  exit 1
fi
echo "fuzz.sh: no failures"
