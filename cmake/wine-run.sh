#!/bin/bash
# ctest's emulator for the Windows builds: runs a program under Wine and exits with its code.
# test.sh provides WINEPREFIX and DISPLAY. Without them a private prefix is made once under the
# build tree, and each run gets its own Xvfb display, so a plain `ctest --preset win32` works.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export WINEDEBUG=-all

# The build tree is the nearest directory above the program that holds a CMakeCache.txt.
build_tree_of() {
  local dir
  dir=$(cd "$(dirname "$1")" && pwd)
  while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
  [ -f "$dir/CMakeCache.txt" ] || { echo "wine-run.sh: no build tree above $1" >&2; return 1; }
  echo "$dir"
}

# ZAG5_XVFB_SCREEN (e.g. 1024x768x8) asks for a display of its own with that screen, for
# tests of what a different display shows; such a run always uses the private prefix, since
# a prefix keeps the screen depth its session started with.
on_a_display() {
  if [ -n "${ZAG5_XVFB_SCREEN:-}" ]; then
    xvfb-run -a -s "-screen 0 $ZAG5_XVFB_SCREEN" "$@"
  elif [ -n "${DISPLAY:-}" ]; then
    "$@"
  else
    xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
  fi
}

# Programs on a private prefix run one at a time: the prefix's wineserver is stopped after
# each, so that none outlives the display it was started on.
run_on_private_prefix() {
  local tree
  tree=$(build_tree_of "$1")
  export WINEPREFIX="$tree/wine-prefix"
  exec 9>"$tree/wine-prefix.lock"
  flock 9
  # The mark is written last, so a prefix whose set-up was cut short is made again.
  if [ ! -f "$WINEPREFIX/.zag5-ready" ]; then
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    on_a_display bash -c 'source "$1" && init_wine_prefix' init "$here/wine-prefix.sh" >&2
    touch "$WINEPREFIX/.zag5-ready"
  fi
  local status=0
  on_a_display bash -c 'wine "$@"; status=$?; wineserver -k 2>/dev/null; wineserver -w; exit $status' wine-run "$@" || status=$?
  return $status
}

# Wine's session processes (services, explorer) start with the first program and inherit its
# output descriptors. Given ctest's pipes, they would hold a finished test open for as long as
# the wineserver lives, so the program writes to files that are passed on when it ends.
run_on_prefix() {
  local out err status=0
  out=$(mktemp)
  err=$(mktemp)
  wine "$@" >"$out" 2>"$err" || status=$?
  cat "$out"
  cat "$err" >&2
  rm -f "$out" "$err"
  return $status
}

main() {
  [ $# -ge 1 ] || { echo "usage: wine-run.sh program [argument...]" >&2; exit 2; }
  if [ -n "${WINEPREFIX:-}" ] && [ -z "${ZAG5_XVFB_SCREEN:-}" ]; then
    run_on_prefix "$@"
  else
    run_on_private_prefix "$@"
  fi
}

main "$@"
