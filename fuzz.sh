#!/bin/bash
# Builds the fuzz targets with clang and libFuzzer, grows their corpus, and merges it back.
#
#   ./fuzz.sh [SECONDS]        fuzz every target for SECONDS (60 when not given), in parallel
#   ./fuzz.sh --merge          fold what the runs found into fuzz/corpus/ (then commit it)
#   ./fuzz.sh --viewer         every kept input (and damaged ZAG5 files) through the Windows
#                              viewer under Wine, in one run; ./test.sh runs every 8th
#   ./fuzz.sh --help
#
# Two builds: build/fuzz-fast, instrumented for coverage only, does the volume; build/fuzz,
# under ASan and UBSan, then runs every input the volume run kept and the kept corpus, so a
# memory fault that does not crash the fast build is still found.
#
# Each target starts from fuzz/corpus/<target>/ (kept in the repository, minimized) and the
# seeds the build writes; what it finds goes to build/fuzz/work/<target>/ and stays there
# between runs until --merge. The targets run side by side on FUZZ_CORES cores (all of them
# unless set; FUZZ_TARGETS names a few); a target that has more than one core forks workers.
# An input that breaks a target is kept as build/fuzz/artifacts/<target>-crash-...; the
# script then exits with 1.
# Counts of the inputs run are appended to build/fuzz/history.log. Then the load and dib
# inputs run through the WebAssembly build (build/wasm) under Node, the load inputs also
# through the JavaScript module.
set -euo pipefail
cd "$(dirname "$0")"

read -r -a TARGETS <<<"${FUZZ_TARGETS:-load header bmp roundtrip dib step}"
CHECK_DIR=${ZAG5_FUZZ_BUILD_DIR:-build/fuzz}
FAST_DIR=${ZAG5_FUZZ_FAST_DIR:-build/fuzz-fast}
CORES=${FUZZ_CORES:-$(nproc)}
BUILD_JOBS=${FUZZ_BUILD_JOBS:-$((CORES < 4 ? CORES : 4))}
WORK=$CHECK_DIR/work
ARTIFACTS=$CHECK_DIR/artifacts

usage() {
  sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'
}

merge=0
seconds=60
case "${1:-}" in
  -h|--help) usage; exit 0 ;;
  --merge) merge=1 ;;
  --viewer)
    # The win32 build's test of every damaged file; wine-run.sh makes a display and a prefix
    # of its own when none is given.
    cmake --preset win32 >/dev/null
    cmake --build --preset win32 -j "${FUZZ_BUILD_JOBS:-4}" --target app.files_damaged_focus_test
    ZAG5_DAMAGED_ALL=1 WINEDEBUG=-all cmake/wine-run.sh build/win32/tests/app/app.files_damaged_focus_test.exe
    exit ;;
  "") ;;
  *)
    if ! [[ $1 =~ ^[0-9]+$ ]] || [ "$1" -eq 0 ]; then
      echo "usage: $0 [SECONDS] | --merge | --help" >&2
      exit 2
    fi
    seconds=$1 ;;
esac
if ! [[ $CORES =~ ^[0-9]+$ ]] || [ "$CORES" -eq 0 ]; then
  echo "fuzz.sh: FUZZ_CORES must be a positive number" >&2
  exit 2
fi

build() {   # DIR SANITIZE TARGETS...
  local dir=$1 sanitize=$2
  shift 2
  local type=RelWithDebInfo
  [ "$sanitize" = OFF ] && type=Release
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$dir" -DZAG5_FUZZ=ON -DZAG5_FUZZ_SANITIZE="$sanitize" \
    -DCMAKE_BUILD_TYPE=$type >/dev/null
  cmake --build "$dir" -j "$BUILD_JOBS" --target "$@"
}

echo "=== building the fuzz targets"
build "$CHECK_DIR" ON zag5_fuzz_seeds "${TARGETS[@]/#/zag5_fuzz_}"
build "$FAST_DIR" OFF "${TARGETS[@]/#/zag5_fuzz_}"
SEEDS=$CHECK_DIR/fuzz/seeds
mkdir -p "$WORK" "$ARTIFACTS"

# The kept corpus holds only what adds to the seeds: merging starts from them, and they are
# taken out again afterwards.
if [ $merge -eq 1 ]; then
  for target in "${TARGETS[@]}"; do
    kept=fuzz/corpus/$target
    mkdir -p "$kept" "$WORK/$target"
    scratch=$(mktemp -d "$CHECK_DIR/merge-$target.XXXXXX")
    cp "$SEEDS/$target"/* "$scratch"/
    "$FAST_DIR/fuzz/zag5_fuzz_$target" -merge=1 "$scratch" "$kept" "$WORK/$target" \
      >"$CHECK_DIR/merge-$target.log" 2>&1
    for seed in "$SEEDS/$target"/*; do rm -f "$scratch/$(basename "$seed")"; done
    rm -rf "$kept"
    mv "$scratch" "$kept"
    chmod 755 "$kept"
    echo "$target: $(find "$kept" -type f | wc -l) inputs, $(du -sk "$kept" | cut -f1) KiB in $kept"
  done
  exit 0
fi

# Cores for each target: all of them share out evenly, and with fewer cores than targets,
# that many run at a time.
per_target=$((CORES / ${#TARGETS[@]}))
[ $per_target -lt 1 ] && per_target=1
at_once=$((CORES / per_target))

run_target() {   # TARGET
  local target=$1 log=$CHECK_DIR/fuzz-$target.log
  local fork=()
  [ $per_target -gt 1 ] && fork=(-fork=$per_target)
  mkdir -p "$WORK/$target" "fuzz/corpus/$target"
  local status=0
  # New inputs go to the first directory only; the kept corpus and the seeds stay as they are.
  "$FAST_DIR/fuzz/zag5_fuzz_$target" "${fork[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$ARTIFACTS/$target-" \
    "$WORK/$target" "fuzz/corpus/$target" "$SEEDS/$target" >"$log" 2>&1 || status=$?
  # Fork mode reports its total on its last status line instead of the final statistics.
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  [ -z "$runs" ] && runs=$(sed -n 's/^#\([0-9][0-9]*\).*/\1/p' "$log" | tail -n1)
  # The checking build runs every input found, once.
  if [ $status -eq 0 ]; then
    "$CHECK_DIR/fuzz/zag5_fuzz_$target" -runs=0 -timeout=30 -rss_limit_mb=2048 \
      -artifact_prefix="$ARTIFACTS/$target-" "$WORK/$target" "fuzz/corpus/$target" "$SEEDS/$target" \
      >"$log.check" 2>&1 || status=$?
    [ $status -ne 0 ] && cat "$log.check" >>"$log"
  fi
  echo "$target: ${runs:-?} inputs in ${seconds}s on $per_target core(s), $(find "$WORK/$target" -type f | wc -l) found, status $status"
  echo "$(date -u +%FT%TZ) $target ${seconds}s cores $per_target runs ${runs:-0} status $status" >>"$CHECK_DIR/history.log"
  if [ $status -ne 0 ]; then
    tail -n 40 "$log"
    return 1
  fi
}

echo "=== fuzzing ${#TARGETS[@]} targets for ${seconds}s each, $at_once at a time on $CORES core(s)"
failed=()
pids=()
names=()
wait_one() {
  local pid=${pids[0]} name=${names[0]}
  pids=("${pids[@]:1}")
  names=("${names[@]:1}")
  wait "$pid" || failed+=("$name")
}
for target in "${TARGETS[@]}"; do
  [ ${#pids[@]} -ge $at_once ] && wait_one
  run_target "$target" &
  pids+=($!)
  names+=("$target")
done
while [ ${#pids[@]} -gt 0 ]; do wait_one; done

# The load and dib inputs once more through the WebAssembly build under Node: each ends with a
# result code, with no trap, within the time, and leaves the heap as it found it.
WASM_DIR=${ZAG5_WASM_BUILD_DIR:-build/wasm}
echo "=== the load and dib inputs under WebAssembly"
cmake --preset wasm -B "$WASM_DIR" >/dev/null
cmake --build "$WASM_DIR" -j "$BUILD_JOBS" --target zag5_wasm_replay_load zag5_wasm_replay_dib zag5_wasm_simd \
  >/dev/null
wasm_replay() {   # NAME TARGET PROGRAM...
  local name=$1 target=$2
  shift 2
  timeout 600 "$@" "$WORK/$target" "fuzz/corpus/$target" "$SEEDS/$target" "fuzz/regressions/$target" \
    >"$CHECK_DIR/$name.log" 2>&1 || failed+=("$name")
  tail -n 1 "$CHECK_DIR/$name.log" | sed "s/^/$name: /"
}
for target in load dib; do
  if [[ " ${TARGETS[*]} " == *" $target "* ]]; then
    wasm_replay "wasm-$target" "$target" node "$WASM_DIR/fuzz/zag5_wasm_replay_$target.js"
  fi
done
# The load inputs as a page hands them to the JavaScript module.
if [[ " ${TARGETS[*]} " == *" load "* ]]; then
  wasm_replay wasm-module-load load node fuzz/wasm_module_replay.mjs
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: failures in: ${failed[*]} (inputs in $ARTIFACTS/)" >&2
  exit 1
fi
echo "fuzz.sh: no failures"
