#!/bin/bash
# Unpacks zag5-win32.zip into a fresh folder and runs what it holds from there under Wine:
# the viewer (through package_probe.exe) and z5.exe, which converts a BMP file to ZAG5 and back.
#
#   package_test.sh ZIP PROBE WINE_RUN FIXTURE_BMP BUILD_TREE
#
# The fresh folder is made in the build tree, where the Wine runner finds its prefix.
set -euo pipefail
zip=$1 probe=$2 wine_run=$3 fixture=$4 tree=$5

work=$(mktemp -d "$tree/package-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
windows_path() { echo "Z:${1//\//\\}"; }

unzip -q "$zip" -d "$work/zag5"
for file in z5win32.exe ZAG5.DLL z5.exe README.txt LICENSE.txt; do
  [ -f "$work/zag5/$file" ] || { echo "package_test: $file is not in the package" >&2; exit 1; }
done
grep -q "hvpath" "$work/zag5/README.txt" || { echo "package_test: the README does not explain hvpath" >&2; exit 1; }
grep -q "MIT License" "$work/zag5/LICENSE.txt" || { echo "package_test: LICENSE.txt is not the licence" >&2; exit 1; }

# Only the package's own folder: nothing of the build tree is found beside the programs.
"$wine_run" "$work/zag5/z5.exe" --version
cp "$fixture" "$work/picture.bmp"
"$wine_run" "$work/zag5/z5.exe" encode "$(windows_path "$work/picture.bmp")" -o "$(windows_path "$work/picture.Z5")"
"$wine_run" "$work/zag5/z5.exe" decode "$(windows_path "$work/picture.Z5")" -o "$(windows_path "$work/back.bmp")"
different=$(compare -metric AE "$work/picture.bmp" "$work/back.bmp" null: 2>&1 || true)
[ "$different" = 0 ] || { echo "package_test: the picture came back with $different pixels changed" >&2; exit 1; }

"$wine_run" "$probe" "$(windows_path "$work/zag5")"
echo "package_test: passed"
