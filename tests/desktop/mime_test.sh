#!/bin/bash
# xdg-mime names image/x-zag5 for a sample, the same file as .z5, and a file with the 128-byte
# prefix and no extension, with only our MIME package in a private data directory.
source "$(dirname "$0")/scratch.sh"
source_dir=$1

export XDG_DATA_HOME=$scratch/share
mkdir -p "$XDG_DATA_HOME/mime/packages"
cp "$source_dir/desktop/zag5-mime.xml" "$XDG_DATA_HOME/mime/packages/zag5.xml"
update-mime-database "$XDG_DATA_HOME/mime"

cp "$source_dir/samples/chelsea_ss24.Z5" "$scratch/cat.Z5"
cp "$source_dir/samples/wide_ss15.Z5" "$scratch/lower.z5"
{ head -c 128 /dev/zero; cat "$source_dir/samples/shapes_sf24.Z5"; } >"$scratch/prefixed"
printf 'not a picture at all\n' >"$scratch/plain.Z5.txt"

for file in cat.Z5 lower.z5 prefixed; do
  type=$(xdg-mime query filetype "$scratch/$file")
  [ "$type" = image/x-zag5 ] || fail "$file is '$type', not image/x-zag5"
done
type=$(xdg-mime query filetype "$scratch/plain.Z5.txt")
[ "$type" != image/x-zag5 ] || fail "a text file was taken for a ZAG5 picture"
grep -q '<comment>ZAG5 picture</comment>' "$XDG_DATA_HOME/mime/image/x-zag5.xml" || fail "the type has no comment"
echo "mime: all cases passed"
