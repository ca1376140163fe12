#!/bin/bash
# The viewer holds no copy of the picture or platform layers: every function those layers
# define that appears in the program is an import thunk into ZAG5.DLL, a single jump through
# the import table, and the program imports from ZAG5.DLL.
#   single_copy_test.sh NM OBJDUMP PROGRAM LAYER_ARCHIVE...
set -euo pipefail
nm=$1 objdump=$2 program=$3
shift 3
fail() { echo "FAIL: $*" >&2; exit 1; }

# The C++ library's templates (std::) may be instantiated in both; they are not the layers' own.
layer_functions=$("$nm" --defined-only "$@" 2>/dev/null | awk '$2 == "T" { print $3 }' | grep -Ev '^_+ZN?K?S[tabsiod]' | sort -u)
[ -n "$layer_functions" ] || fail "no functions found in $*"
program_functions=$("$nm" --defined-only "$program" | awk '$2 == "T" || $2 == "t" { print $3 }' | sort -u)
in_both=$(comm -12 <(echo "$layer_functions") <(echo "$program_functions"))
[ -n "$in_both" ] || fail "$program calls none of the layers' functions"

imports=$("$objdump" -p "$program")
grep -q 'DLL Name: ZAG5.DLL' <<<"$imports" || fail "$program does not import from ZAG5.DLL"

copies=()
for name in $in_both; do
  code=$("$objdump" -d --no-show-raw-insn "--disassemble=$name" "$program" | awk '/^ +[0-9a-f]+:/ { $1 = ""; print }')
  # An import thunk is one indirect jump (the linker pads it to eight bytes).
  first=$(head -n1 <<<"$code")
  [[ $first == *"jmp"*"*0x"* ]] || copies+=("$name")
done
[ ${#copies[@]} -eq 0 ] || fail "$program holds its own copy of: ${copies[*]}"
echo "single copy: $(wc -w <<<"$in_both") layer functions, each a thunk into ZAG5.DLL"
