#!/bin/bash
# z5 thumbnail: sizes by aspect and --size, nothing written for a damaged file, and the
# command line of the .thumbnailer file as a file manager runs it.
source "$(dirname "$0")/scratch.sh"
z5=$1
source_dir=$2
samples=$source_dir/samples

check_size() {
  local file=$1 size=$2 want=$3
  "$z5" thumbnail "$samples/$file" "$scratch/out.png" ${size:+--size "$size"} || fail "$file at size '$size' failed"
  local got
  got=$(png_size "$scratch/out.png")
  [ "$got" = "$want" ] || fail "$file at size '$size' is $got, not $want"
  rm -f "$scratch/out.png"
}
# chelsea is 160 x 106 with square pixels; wide is 160 x 60 with pixels twice as wide as high,
# 160 x 30 once square.
check_size chelsea_ss24.Z5 "" 128x85
check_size chelsea_ss24.Z5 64 64x42
check_size chelsea_ss24.Z5 500 160x106
check_size wide_ss15.Z5 "" 128x24
check_size wide_ss15.Z5 1000 160x30
check_size wide_ss15.Z5 1 1x1

# A flat picture stays flat, and a picture of two halves keeps their colours where it is
# averaged, not sampled: black and white columns in turn average to grey.
python_png() {
  /usr/bin/python3 - "$@" <<'PY'
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
print(" ".join("%d,%d,%d" % im.getpixel((x, 0)) for x in range(im.size[0])))
PY
}
/usr/bin/python3 -c '
import sys
from PIL import Image
im = Image.new("RGB", (8, 2))
im.putdata([(255, 255, 255) if x % 2 else (0, 0, 0) for y in range(2) for x in range(8)])
im.save(sys.argv[1])' "$scratch/stripes.png"
"$z5" encode "$scratch/stripes.png" -o "$scratch/stripes.Z5" >/dev/null
"$z5" thumbnail --size 4 "$scratch/stripes.Z5" "$scratch/stripes.png"
[ "$(png_size "$scratch/stripes.png")" = 4x1 ] || fail "stripes thumbnail is $(png_size "$scratch/stripes.png")"
[ "$(python_png "$scratch/stripes.png")" = "128,128,128 128,128,128 128,128,128 128,128,128" ] ||
  fail "stripes were not averaged: $(python_png "$scratch/stripes.png")"

# Damaged inputs: cut short, not ZAG5 at all, missing. No output, exit status 1.
head -c 3000 "$samples/chelsea_ss24.Z5" >"$scratch/cut.Z5"
printf 'GIF89a' >"$scratch/other.Z5"
for bad in cut.Z5 other.Z5 missing.Z5; do
  status=0
  "$z5" thumbnail "$scratch/$bad" "$scratch/bad.png" 2>"$scratch/err" || status=$?
  [ "$status" = 1 ] || fail "$bad exited with $status"
  [ ! -e "$scratch/bad.png" ] || fail "$bad left an output"
  [ -s "$scratch/err" ] || fail "$bad gave no message"
  [ -z "$(find "$scratch" -name 'bad.png*')" ] || fail "$bad left a temporary file"
done
status=0
"$z5" thumbnail "$samples/chelsea_ss24.Z5" 2>/dev/null || status=$?
[ "$status" = 2 ] || fail "a missing output name exited with $status"

# The .thumbnailer file's Exec line, with its fields filled in as a file manager does, and a
# name that starts with a dash.
exec_line=$(sed -n 's/^Exec=//p' "$source_dir/desktop/zag5.thumbnailer")
cp "$samples/wide_ss15.Z5" "$scratch/-wide.Z5"
read -r -a words <<<"$exec_line"
command=()
for word in "${words[@]}"; do
  case $word in
    %i) command+=("$scratch/-wide.Z5") ;;
    %o) command+=("$scratch/thumb.png") ;;
    %s) command+=(256) ;;
    *) command+=("$word") ;;
  esac
done
[ "${command[0]}" = z5 ] || fail "the Exec line runs '${command[0]}'"
(cd "$scratch" && PATH="$(dirname "$z5"):$PATH" "${command[@]}") || fail "the Exec line failed: ${command[*]}"
[ "$(png_size "$scratch/thumb.png")" = 160x30 ] || fail "the Exec line made $(png_size "$scratch/thumb.png")"
grep -qx 'MimeType=image/x-zag5;' "$source_dir/desktop/zag5.thumbnailer" || fail "the thumbnailer names no MIME type"
echo "thumbnail: all cases passed"
