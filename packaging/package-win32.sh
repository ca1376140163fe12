#!/bin/bash
# Builds the Windows package build/win32/zag5-win32.zip: the viewer, its library, the z5 tool,
# the README for Windows users and the licence.
set -euo pipefail
cd "$(dirname "$0")/.."
source cmake/setup-debian.sh
install_dependencies
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target package-win32 -j "$(nproc)"
echo "package: build/win32/zag5-win32.zip"
