#!/bin/bash
# The loader module through gdk-pixbuf itself, with a loaders cache of our own: the format it
# reports, pixels equal to z5 decode's for every sample, and a GError for damaged files.
source "$(dirname "$0")/../desktop/scratch.sh"
probe=$1
module=$2
z5=$3
source_dir=$4

query_loaders=$(pkg-config --variable=gdk_pixbuf_query_loaders gdk-pixbuf-2.0)
[ -x "$query_loaders" ] || fail "no gdk-pixbuf-query-loaders at '$query_loaders'"
"$query_loaders" "$module" >"$scratch/loaders.cache"
grep -q '"image/x-zag5"' "$scratch/loaders.cache" || fail "the cache does not list image/x-zag5"
export GDK_PIXBUF_MODULE_FILE=$scratch/loaders.cache
# gdk-pixbuf picks the loader by the file's MIME type, as the shared MIME database gives it.
export XDG_DATA_HOME=$scratch/share
mkdir -p "$XDG_DATA_HOME/mime/packages"
cp "$source_dir/desktop/zag5-mime.xml" "$XDG_DATA_HOME/mime/packages/zag5.xml"
update-mime-database "$XDG_DATA_HOME/mime"

same_pixels() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
from PIL import Image
a, b = (Image.open(p).convert("RGB") for p in sys.argv[1:3])
sys.exit(0 if a.size == b.size and a.tobytes() == b.tobytes() else 1)
PY
}

cp "$source_dir/samples/wide_ss15.Z5" "$scratch/noname"
{ head -c 128 /dev/urandom; cat "$source_dir/samples/chelsea_sf15.Z5"; } >"$scratch/prefixed"
for file in "$source_dir"/samples/*.Z5 "$scratch/noname" "$scratch/prefixed"; do
  name=$(basename "$file")
  got=$("$probe" "$file" "$scratch/$name.ppm") || fail "$name: $got"
  [ "$got" = "format zag5 'ZAG5 picture' image/x-zag5 z5" ] || fail "$name was read as: $got"
  [ "$name" != prefixed ] || tail -c +129 "$file" >"$scratch/unprefixed.Z5"
  decoded=$file
  [ "$name" != prefixed ] || decoded=$scratch/unprefixed.Z5
  "$z5" decode "$decoded" -o "$scratch/$name.png" >/dev/null
  same_pixels "$scratch/$name.ppm" "$scratch/$name.png" || fail "$name: pixels differ from z5 decode's"
done

# Damaged: cut inside a block, cut inside the header, a wrong depth; each a GError.
sample=$source_dir/samples/chelsea_ss24.Z5
head -c 5000 "$sample" >"$scratch/cut-block.Z5"
head -c 60 "$sample" >"$scratch/cut-header.Z5"
cp "$sample" "$scratch/depth.Z5"
printf '\x00\x10' | dd of="$scratch/depth.Z5" bs=1 seek=110 conv=notrunc 2>/dev/null
for bad in cut-block cut-header depth; do
  status=0
  got=$("$probe" "$scratch/$bad.Z5" "$scratch/bad.ppm") || status=$?
  [ "$status" = 3 ] || fail "$bad.Z5 exited with $status: $got"
  grep -q "Cannot load the ZAG5 picture" <<<"$got" || fail "$bad.Z5 gave: $got"
done
echo "pixbuf loader: all cases passed"
