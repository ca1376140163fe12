#!/bin/bash
# Sets up a Debian 12 machine and builds the native and 32-bit Windows programs.
set -euo pipefail
cd "$(dirname "$0")"
source cmake/setup-debian.sh

JOBS=${JOBS:-2}

main() {
  install_dependencies
  local preset
  for preset in native win32; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$JOBS"
  done
}

main "$@"
