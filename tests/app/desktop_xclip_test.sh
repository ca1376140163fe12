#!/bin/bash
# Runs desktop_xclip_check.exe under Wine and works xclip, an X11 program, on the same display
# when it asks (see desktop_xclip_check.cpp): reading the clipboard as image/bmp, or offering
# a picture as image/bmp or as image/png only.
#
#   desktop_xclip_test.sh CHECK_EXE WINE_RUN BUILD_TREE
set -euo pipefail
check=$1 wine_run=$2 tree=$3

# Wine and xclip must share one display; without one, the whole test gets a private one.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi

work=$(mktemp -d "$tree/xclip-test.XXXXXX")
xclip_pid=
check_pid=
cleanup() {
  [ -z "$xclip_pid" ] || kill "$xclip_pid" 2>/dev/null || true
  [ -z "$check_pid" ] || kill "$check_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

stop_xclip() {
  [ -z "$xclip_pid" ] || { kill "$xclip_pid" 2>/dev/null || true; wait "$xclip_pid" 2>/dev/null || true; }
  xclip_pid=
}

# xclip -quiet stays in the foreground, holding the selection, until it is ended.
offer() {
  stop_xclip
  xclip -quiet -selection clipboard -t "$1" -i "$2" >/dev/null 2>&1 &
  xclip_pid=$!
  # Until xclip owns the selection, a reader would still see the old owner.
  local _
  for _ in $(seq 50); do
    # grep reads it all: leaving early could end xclip by SIGPIPE, which pipefail counts.
    if xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -x "$1" >/dev/null; then return 0; fi
    sleep 0.1
  done
  echo "desktop_xclip_test: xclip did not take the clipboard" >&2
  return 1
}

answer() {
  case "$1" in
    read)
      xclip -selection clipboard -t TARGETS -o >"$work/targets.txt" 2>&1 || true
      xclip -selection clipboard -t image/bmp -o >"$work/got.bmp" 2>/dev/null || true
      ;;
    offer-bmp) offer image/bmp "$work/offer.bmp" ;;
    offer-png)
      convert "$work/offer.bmp" "$work/offer.png"
      offer image/png "$work/offer.png"
      ;;
    *) echo "desktop_xclip_test: unknown request $1" >&2 ;;
  esac
  touch "$work/done"
}

run_check() {
  ZAG5_XCLIP_DIR="Z:${work//\//\\}" "$wine_run" "$check" &
  check_pid=$!
  while kill -0 "$check_pid" 2>/dev/null; do
    if [ -f "$work/request" ]; then
      request=$(cat "$work/request")
      rm -f "$work/request"
      answer "$request"
    fi
    sleep 0.05
  done
  local status=0
  wait "$check_pid" || status=$?
  check_pid=
  stop_xclip
  return "$status"
}

# Wine hands the clipboard to X11 programs through selection requests that it gives up on
# after a time, and on a starved machine a paste can then block or find no picture. One
# such failure is run again; a fault of ours fails both runs.
if ! run_check; then
  echo "desktop_xclip_test: the check failed; running it once more" >&2
  rm -f "$work/request" "$work/done"
  run_check
fi
