#!/bin/bash
# Sets up a Debian 12 machine, builds the z5 tool and the viewer, decodes a bundled sample and
# starts the viewer z5win32.exe under Wine. With DISPLAY set it opens on that display; without
# one it runs on a private display, opens a bundled sample from the keyboard as a person would,
# saves a screenshot and says where.
# With --web it builds the web page instead, serves it on localhost and prints its address.
set -euo pipefail
cd "$(dirname "$0")"
source cmake/setup-debian.sh
source cmake/wine-prefix.sh
source cmake/xvfb.sh

JOBS=${JOBS:-$(nproc)}
SAMPLE=samples/chelsea_ss24.Z5
VIEWER=build/win32/app/z5win32.exe
TITLE="ZAG5 Load & Save Utility"
xvfb_pid=
viewer_pid=

cleanup() {
  if [ -n "$viewer_pid" ]; then
    kill "$viewer_pid" 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then
    WINEDEBUG=-all wineserver -k 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Only the programs this script runs, with every core.
build_programs() {
  cmake --preset native >/dev/null
  cmake --build --preset native -j "$JOBS" --target z5
  cmake --preset win32 >/dev/null
  cmake --build --preset win32 -j "$JOBS" --target z5win32
}

# One bundled sample decoded to PNG with the z5 tool, and its header.
show_sample() {
  local z5=build/native/cli/z5 out=build/native/samples
  mkdir -p "$out"
  "$z5" decode "$SAMPLE" -d "$out"
  "$z5" info "$SAMPLE"
}

# The viewer's own prefix, made once, with the Japanese font. On a display with a window
# manager the windows are left to it; the private display has none.
use_viewer_prefix() {
  local managed=$1
  export WINEPREFIX=$PWD/build/win32/viewer-prefix
  export WINEDEBUG=-all
  if [ ! -f "$WINEPREFIX/.zag5-ready" ]; then
    echo "Making the Wine prefix $WINEPREFIX"
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    init_wine_prefix
    touch "$WINEPREFIX/.zag5-ready"
  fi
  wine_reg_add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d "$managed"
}

# The Windows path of a file here, as Wine shows the Linux file system (drive Z:).
windows_path() {
  echo "Z:$(realpath "$1")" | tr / '\\'
}

on_users_display() {
  use_viewer_prefix Y
  echo
  echo "Starting the viewer on $DISPLAY. To see a bundled sample, choose File > Open and open"
  echo "  $(windows_path samples)\\*.Z5"
  wine "$VIEWER"
}

on_private_display() {
  start_xvfb
  use_viewer_prefix N
  wine "$VIEWER" &
  viewer_pid=$!
  local window
  window=$(timeout 60 xdotool search --sync --name "^$TITLE\$" | awk 'NR == 1') || {
    echo "run.sh: the viewer's window did not appear" >&2
    return 1
  }
  # File > Open, the sample's name, Enter: the keyboard path a person would take.
  xdotool windowfocus --sync "$window"
  local before
  before=$(xdotool getwindowgeometry "$window" | grep Geometry)
  xdotool key --delay 200 alt+f o
  timeout 30 xdotool search --sync --name '^Open$' >/dev/null || {
    echo "run.sh: the open-file dialog did not appear" >&2
    return 1
  }
  sleep 1
  xdotool type --delay 20 "$(windows_path "$SAMPLE")"
  xdotool key Return
  sleep 3
  local shot=build/win32/artifacts/run_viewer.png
  mkdir -p "$(dirname "$shot")"
  import -window "$window" "$shot"
  echo
  # An opened picture fits the window to itself.
  if [ "$(xdotool getwindowgeometry "$window" | grep Geometry)" = "$before" ]; then
    echo "run.sh: the viewer did not show $SAMPLE; screenshot: $shot" >&2
    return 1
  fi
  echo "The viewer showed $SAMPLE on a private display; screenshot: $shot"
  # Alt, F, X: Exit, which closes without asking.
  xdotool key --delay 200 alt+f x
  wait "$viewer_pid" || true
  viewer_pid=
}

# The page is static files: any folder served over HTTP holds it. A service worker keeps it
# working offline, which browsers allow on localhost as on https.
serve_web() {
  cmake --preset wasm >/dev/null
  cmake --build --preset wasm -j "$JOBS" --target zag5_wasm_simd zag5_wasm_plain
  local port=${PORT:-8055}
  echo
  echo "The ZAG5 page: http://localhost:$port/page/  (Ctrl+C stops the server)"
  echo "Samples to open with it: $PWD/samples/"
  exec python3 -m http.server "$port" --bind 127.0.0.1 --directory web
}

main() {
  if [ "${1:-}" = --web ]; then
    install_dependencies
    serve_web
  fi
  install_dependencies
  build_programs
  show_sample
  if [ -n "${DISPLAY:-}" ]; then
    on_users_display
  else
    on_private_display
  fi
}

main "$@"
