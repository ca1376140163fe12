#!/bin/bash
# Sets up a Debian 12 machine, builds the native and 32-bit Windows presets and runs every
# test: natively, under WebAssembly, then the Windows build under Wine on a private display
# and Wine prefix.
set -euo pipefail
cd "$(dirname "$0")"
source cmake/setup-debian.sh
source cmake/wine-prefix.sh
source cmake/xvfb.sh

JOBS=${JOBS:-2}
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
xvfb_pid=
wine_prefix=
failed=()

cleanup() {
  if [ -n "$wine_prefix" ]; then
    WINEPREFIX=$wine_prefix wineserver -k 2>/dev/null || true
    rm -rf "$wine_prefix"
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT
# A signal ends the script through exit, so the clean-up runs then as well.
trap 'exit 130' INT TERM

stage() {
  echo
  echo "=== $* ($(date +%T))"
}

build_preset() {
  stage "build $1"
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$JOBS"
}

# Test failures are collected so that one failing preset does not hide the other's results.
run_tests() {
  stage "tests $1"
  ctest --preset "$1" -j "$JOBS" || failed+=("$1")
}

make_wine_prefix() {
  wine_prefix=$(mktemp -d "${TMPDIR:-/tmp}/zag5-wine.XXXXXX")
  export WINEPREFIX=$wine_prefix
  init_wine_prefix
  # One server and one session for the whole run; the clean-up stops both. The session's
  # processes hold on to the output of the program that starts them, so a throwaway program
  # starts them: started by a test, they would keep ctest waiting on it until its timeout.
  WINEDEBUG=-all wineserver -p
  WINEDEBUG=-all timeout "$WINE_PREFIX_TIMEOUT" wine cmd /c exit </dev/null >/dev/null 2>&1
}

# Every native test again under AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer, with the fuzz targets replaying their seed inputs.
run_sanitizer_tests() {
  build_preset asan
  run_tests asan
}

# Each fuzz target for a bounded time, side by side on the job cores, from the corpus kept
# in fuzz/corpus/; what a run finds stays in build/fuzz/work/ (./fuzz.sh --merge keeps it).
# The library built for WebAssembly: the codec's byte-exact and lockstep tests under Node, and
# the npm package installed into a scratch project and held to the native z5.
run_wasm_tests() {
  build_preset wasm
  run_tests wasm
}

run_fuzzers() {
  stage "fuzz, ${FUZZ_SECONDS}s a target on $JOBS cores"
  FUZZ_CORES=$JOBS ./fuzz.sh "$FUZZ_SECONDS" || failed+=(fuzz)
}

run_wine_tests() {
  stage "Wine prefix on a private display"
  start_xvfb
  make_wine_prefix
  run_tests win32
  echo "Screenshots of the viewer's windows: build/win32/artifacts/"
}

main() {
  stage "packages"
  install_dependencies
  build_preset native
  build_preset win32
  run_tests native
  run_wasm_tests
  run_sanitizer_tests
  run_fuzzers
  run_wine_tests

  if [ ${#failed[@]} -gt 0 ]; then
    echo "test.sh: tests failed in: ${failed[*]}" >&2
    exit 1
  fi
  echo "test.sh: all tests passed"
}

main "$@"
