# shellcheck shell=bash
# Sourced by the desktop tests: strict mode, a scratch directory of the test's own that goes
# when the test ends, and a way to fail with a reason.
set -euo pipefail
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zag5-desktop.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Width and height of a PNG, from its IHDR chunk.
png_size() {
  local bytes
  bytes=$(od -An -tu1 -j16 -N8 "$1" | tr -s ' \n' ' ')
  read -r w1 w2 w3 w4 h1 h2 h3 h4 <<<"$bytes"
  echo "$(( (w1 << 24) | (w2 << 16) | (w3 << 8) | w4 ))x$(( (h1 << 24) | (h2 << 16) | (h3 << 8) | h4 ))"
}
