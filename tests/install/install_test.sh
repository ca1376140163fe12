#!/bin/bash
# cmake --install into a scratch prefix: every file in its place, the shared library with
# its soname and only the public names, and two outside programs built against it, one
# with find_package and one with pkg-config.
source "$(dirname "$0")/../desktop/scratch.sh"
build_dir=$1
source_dir=$2
prefix=$scratch/prefix
sample=$source_dir/samples/shapes_sf24.Z5

cmake --install "$build_dir" --prefix "$prefix" >"$scratch/install.log"
libdir=$(sed -n 's/^libdir=${prefix}\///p' "$prefix"/lib*/pkgconfig/zag5.pc 2>/dev/null || true)
[ -n "$libdir" ] || fail "no zag5.pc with a libdir"
headers=(include/zag5/zag5.h include/zag5/image/pictures.h include/zag5/platform/blocks.h
  include/zag5/platform/library_api.h)
for file in "${headers[@]}" "$libdir/libzag5.so" "$libdir/libzag5.a" "$libdir/cmake/zag5/zag5Config.cmake" \
  "$libdir/pkgconfig/zag5.pc" bin/z5 share/man/man1/z5.1 share/mime/packages/zag5.xml \
  share/thumbnailers/zag5.thumbnailer; do
  [ -e "$prefix/$file" ] || fail "$file was not installed"
done
soname=$(objdump -p "$prefix/$libdir/libzag5.so" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = libzag5.so.0 ] || fail "the soname is '$soname'"
[ -L "$prefix/$libdir/libzag5.so" ] || fail "libzag5.so is not a link to the versioned file"

# Each installed header compiles alone, as C and as C++, strictly (the typedef keeps a header
# of macros alone from being an empty unit).
for header in "${headers[@]}"; do
  for compiler in "gcc -x c -std=c11" "g++ -x c++ -std=c++20"; do
    $compiler -Wall -Wextra -pedantic -Werror -fsyntax-only -I"$prefix/include" - <<<"#include <${header#include/}>
typedef int header_compiled;" ||
      fail "$header does not compile alone with $compiler"
  done
done

# The library exports the functions the installed headers declare, and nothing of its
# insides; ZAG5.DLL exports all of them too, and the viewer's share beyond them.
exported=$(nm -D --defined-only "$prefix/$libdir/libzag5.so" | awk '$2 == "T" { sub(/@.*/, "", $3); print $3 }' | sort)
declared=$(cd "$prefix" && grep -h '^ZAG5_API ' "${headers[@]}" | sed 's/(.*//; s/.*[ *]//' | sort)
[ -n "$declared" ] && [ "$exported" = "$declared" ] ||
  fail "exports differ from the headers: $(diff <(echo "$exported") <(echo "$declared") | tr '\n' ' ')"
dll_missing=$(comm -23 <(echo "$declared") <(awk 'NR > 2 && $1 !~ /^;/ { print $1 }' "$source_dir/codec/zag5.def" | sort))
[ -z "$dll_missing" ] || fail "zag5.def does not export $dll_missing"

# find_package: a C++ program, linked shared and static.
cmake -S "$source_dir/tests/install/consumer" -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=Release >"$scratch/consumer.log" || { cat "$scratch/consumer.log"; fail "find_package failed"; }
cmake --build "$scratch/consumer" >>"$scratch/consumer.log" 2>&1 || { cat "$scratch/consumer.log"; fail "the consumer did not build"; }
want="version 96 size 128x96 depth 24 subtitle 'again   ' same yes"
for program in shared_consumer static_consumer; do
  got=$("$scratch/consumer/$program" "$sample") || fail "$program failed: $got"
  [ "$got" = "$want" ] || fail "$program printed '$got'"
done
# Whole outputs, not pipes into grep -q: grep leaving early would end ldd by SIGPIPE, and
# pipefail would take that for a failed check.
shared_needs=$(ldd "$scratch/consumer/shared_consumer")
static_needs=$(ldd "$scratch/consumer/static_consumer" 2>&1 || true)
grep -qF "$prefix/$libdir/libzag5.so.0" <<<"$shared_needs" || fail "shared_consumer does not use the installed library"
! grep -q libzag5 <<<"$static_needs" || fail "static_consumer needs the shared library"

# pkg-config: a C program, compiled strictly.
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
read -r -a flags <<<"$(pkg-config --cflags --libs zag5)"
gcc -std=c11 -Wall -Wextra -pedantic -Werror "$source_dir/tests/install/consumer/consumer.c" "${flags[@]}" \
  -Wl,-rpath,"$prefix/$libdir" -o "$scratch/c_consumer" || fail "the C consumer did not build"
got=$("$scratch/c_consumer" "$sample") || fail "c_consumer failed: $got"
want_header="header 128x96 blocks 1 first Z5SF"
[ "$(head -n1 <<<"$got")" = "$want_header" ] || fail "c_consumer printed '$got'"
[ "$(tail -n1 <<<"$got" | cut -d' ' -f1-2)" = "load 1" ] || fail "c_consumer printed '$got'"
# The pixel agrees with z5 decode of the same file.
"$prefix/bin/z5" decode "$sample" -o "$scratch/shapes.bmp" >/dev/null
first_row_offset=$(( 54 + 95 * 128 * 3 ))
pixel=$(od -An -tx1 -j"$first_row_offset" -N3 "$scratch/shapes.bmp" | awk '{ print $3 $2 $1 }')
[ "$(tail -n1 <<<"$got" | awk '{ print $NF }')" = "$pixel" ] || fail "c_consumer saw pixel $(tail -n1 <<<"$got"), z5 decode $pixel"
# The GTK loader finds the library it was installed with.
loader=$(find "$prefix/$libdir/gdk-pixbuf-2.0" -name libpixbufloader-zag5.so)
[ -n "$loader" ] || fail "the gdk-pixbuf loader was not installed"
found=$(ldd "$loader" | awk '$1 == "libzag5.so.0" { print $3 }')
[ -n "$found" ] && [ "$(readlink -f "$found")" = "$(readlink -f "$prefix/$libdir/libzag5.so.0")" ] ||
  fail "the installed loader finds '$found', not the installed library"
# The Pillow plugin finds the installed library by itself.
package=$(find "$prefix" -path '*/zag5_pillow/__init__.py')
[ -n "$package" ] || fail "the Pillow plugin was not installed"
got=$(env -u ZAG5_LIBRARY PYTHONPATH="$(dirname "$(dirname "$package")")" /usr/bin/python3 -B -c '
import sys, zag5_pillow
from PIL import Image
with Image.open(sys.argv[1]) as im:
    print(im.format, im.size[0], im.size[1], im.info["block_type"])' "$sample") || fail "the installed plugin failed: $got"
[ "$got" = "ZAG5 128 96 Z5SF" ] || fail "the installed plugin saw '$got'"
# The cluster converter's workers find the installed z5 and library by themselves.
got=$(env -u ZAG5_LIBRARY -u ZAG5_TOOL PATH=/usr/bin:/bin PYTHONPATH="$(dirname "$(dirname "$package")")" /usr/bin/python3 -B -c '
from zag5_dask import convert
print(convert.check_worker()["tool"])') || fail "the installed converter failed: $got"
[ "$(readlink -f "$got")" = "$(readlink -f "$prefix/bin/z5")" ] || fail "the installed converter runs '$got', not the installed z5"
page=$(man -l "$prefix/share/man/man1/z5.1" 2>/dev/null || true)
grep -q "z5 thumbnail" <<<"$page" || fail "the man page does not render"
echo "install: all cases passed"
