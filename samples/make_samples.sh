#!/bin/bash
# Regenerates the sample ZAG5 files with the z5 tool. Needs ImageMagick and python3-skimage
# (for its photograph of a cat) and a built z5: ./make_samples.sh [path/to/z5].
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
z5=${1:-$here/../build/native/cli/z5}
photo=/usr/lib/python3/dist-packages/skimage/data/chelsea.png

# /usr/local/bin/convert may be a stand-in; take ImageMagick's own program.
magick=
for candidate in /usr/bin/convert-im6.q16 /usr/bin/convert; do
  if [ -x "$candidate" ]; then magick=$candidate; break; fi
done
[ -n "$magick" ] || { echo "make_samples.sh: ImageMagick's convert is needed" >&2; exit 1; }
[ -x "$z5" ] || { echo "make_samples.sh: no z5 program at $z5 (build it first)" >&2; exit 1; }
[ -f "$photo" ] || { echo "make_samples.sh: $photo is missing (apt install python3-skimage)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The photograph, made small, in both codings at both depths.
"$magick" "$photo" -resize 160x107 -strip "$work/chelsea.png"
"$z5" encode "$work/chelsea.png" -o "$here/chelsea_ss24.Z5" --format Z5SS --depth 24 \
  --artist "S. van der Walt" --title "Chelsea the cat" --comment "Photograph CC0, from scikit-image's sample data."
"$z5" encode "$work/chelsea.png" -o "$here/chelsea_sf15.Z5" --format Z5SF --depth 15 \
  --artist "S. van der Walt" --title "Chelsea the cat (15 bits)" --comment "Photograph CC0, from scikit-image's sample data."

# Drawn pictures: flat areas and a gradient for Z5SF; wide pixels and Japanese texts for Z5SS.
"$magick" -size 128x96 gradient:navy-orange \
  -fill white -draw "rectangle 16,16 56,56" -fill "#20a040" -draw "circle 90,60 90,80" -strip "$work/shapes.png"
"$z5" encode "$work/shapes.png" -o "$here/shapes_sf24.Z5" --format Z5SF --depth 24 \
  --artist "zag5" --title "Shapes on a gradient" --number 1
"$magick" -seed 5 -size 160x60 plasma:fractal -blur 0x1 -strip "$work/plasma.png"
"$z5" encode "$work/plasma.png" -o "$here/wide_ss15.Z5" --format Z5SS --depth 15 --aspect 2:1 \
  --artist "山田" --title "横長の画素 2:1" --comment "画素の縦横比は 2:1 です。" --number 2

ls -l "$here"/*.Z5
