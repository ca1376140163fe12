#!/bin/bash
# Installs the packed package into a scratch project, as a user would (from the tarball, with
# no registry), and runs the package's tests there with Node's own test runner.
#   run_packed.sh ZAG5-X.Y.Z.TGZ Z5-PROGRAM SAMPLES-DIR
set -euo pipefail
tarball=$(realpath "$1")
z5=$(realpath "$2")
samples=$(realpath "$3")
here=$(dirname "$(realpath "$0")")
project=$(mktemp -d "${TMPDIR:-/tmp}/zag5-npm.XXXXXX")
trap 'rm -rf "$project"' EXIT

cd "$project"
echo '{ "name": "zag5-scratch", "private": true, "type": "module" }' > package.json
npm install --offline --no-audit --no-fund --silent "$tarball"
cp "$here"/*.js .
ZAG5_Z5=$z5 ZAG5_SAMPLES=$samples node --test
