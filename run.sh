#!/bin/bash
# Sets up a Debian 12 machine and builds the native and 32-bit Windows programs.
set -euo pipefail
cd "$(dirname "$0")"
source cmake/setup-debian.sh

JOBS=${JOBS:-2}

# One bundled sample decoded to PNG with the z5 tool, and its header.
show_sample() {
  local z5=build/native/cli/z5 out=build/native/samples
  mkdir -p "$out"
  "$z5" decode samples/chelsea_ss24.Z5 -d "$out"
  "$z5" info samples/chelsea_ss24.Z5
}

main() {
  install_dependencies
  local preset
  for preset in native win32; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$JOBS"
  done
  show_sample
}

main "$@"
