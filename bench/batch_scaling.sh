#!/usr/bin/env bash
# How `z5 decode -j N` and `z5 encode -j N` scale over many files: throughput with N threads
# against one, the processor time they took in all (on a busy machine the speed-up falls short
# while this stays flat: the threads waited for cores, not for each other), and the most memory
# the process held (which should grow with N, not with the number of files).
#   bench/batch_scaling.sh Z5_BINARY [JOBS...]      (default JOBS: 1 2 4 8 and the core count)
# ROUNDS (default 2) runs of each; the fastest counts.
set -euo pipefail
z5=$1
shift
cores=$(nproc)
jobs=("$@")
[ ${#jobs[@]} -gt 0 ] || jobs=(1 2 4 8 "$cores")
rounds=${ROUNDS:-2}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /dev/shm/zag5-batch.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT

most=1
for j in "${jobs[@]}"; do [ "$j" -gt "$most" ] && most=$j; done
# Enough files that every thread gets several, so the last ones do not leave threads idle.
files=$((most * 8))
[ $files -ge 40 ] || files=40

# The benchmark's pictures of up to 2 megapixels, as PNG and as Z5SS at 24 bits.
mkdir -p "$work/png" "$work/z5"
n=0
for png in "$here"/pictures/*.png; do
  size=$(identify -format '%w %h\n' "$png" 2>/dev/null | head -n 1 | awk '{ print $1 * $2 }')
  [ -n "$size" ] && [ "$size" -gt 2000000 ] && continue
  cp "$png" "$work/png/p$n.png"
  "$z5" encode "$work/png/p$n.png" -o "$work/z5/p$n.Z5" >/dev/null
  n=$((n + 1))
done
[ $n -gt 0 ] || { echo "no pictures: run bench/pictures.sh first" >&2; exit 1; }
for i in $(seq 1 $files); do
  cp "$work/png/p$((i % n)).png" "$work/png/f$i.png"
  cp "$work/z5/p$((i % n)).Z5" "$work/z5/f$i.Z5"
done
rm -f "$work"/png/p*.png "$work"/z5/p*.Z5

# first_files COMMAND COUNT: the command's first COUNT input files into `inputs`, in number
# order, so that the first files of any count cycle through all the pictures.
first_files() {
  local i
  inputs=()
  for i in $(seq 1 "$2"); do
    if [ "$1" = decode ]; then inputs+=("$work/z5/f$i.Z5"); else inputs+=("$work/png/f$i.png"); fi
  done
}

# run COMMAND JOBS COUNT: "seconds cpu-seconds peak-KiB" of the fastest of the rounds over the
# first COUNT files (the peak: the highest of all rounds).
run() {
  local command=$1 j=$2 count=$3 best= cpu= peak=0
  first_files "$command" "$count"
  for _ in $(seq "$rounds"); do
    rm -rf "$work/out" && mkdir "$work/out"
    local start end kib
    start=$(date +%s.%N)
    /usr/bin/time -o "$work/peak" -f '%U %S %M' "$z5" "$command" "${inputs[@]}" -d "$work/out" -j "$j" >/dev/null 2>&1
    end=$(date +%s.%N)
    local user system
    read -r user system kib < <(tail -n 1 "$work/peak")
    read -r best cpu < <(awk -v a="$start" -v b="$end" -v best="$best" -v cpu="$cpu" -v u="$user" -v s="$system" \
      'BEGIN { t = b - a; if (best == "" || t < best) print t, u + s; else print best, cpu }')
    [ "$kib" -gt "$peak" ] && peak=$kib
  done
  echo "$best $cpu $peak"
}

# copies COMMAND N COUNT: "seconds" of the fastest of the rounds of N processes at once, each
# converting the first COUNT files with one thread.
copies() {
  local command=$1 n=$2 count=$3 best=
  first_files "$command" "$count"
  for _ in $(seq "$rounds"); do
    rm -rf "$work/out" && mkdir "$work/out"
    local start end c
    start=$(date +%s.%N)
    for c in $(seq "$n"); do
      mkdir "$work/out/$c"
      "$z5" "$command" "${inputs[@]}" -d "$work/out/$c" -j 1 >/dev/null 2>&1 &
    done
    wait
    end=$(date +%s.%N)
    best=$(awk -v a="$start" -v b="$end" -v best="$best" 'BEGIN { t = b - a; print (best == "" || t < best) ? t : best }')
  done
  echo "$best"
}

echo "$cores cores, load average $(cut -d ' ' -f 1 /proc/loadavg) before the runs; $files files of up to 2 MP; the fastest of $rounds rounds"
for command in decode encode; do
  read -r base base_cpu base_kib < <(run "$command" 1 $files)
  for j in "${jobs[@]}"; do
    if [ "$j" -eq 1 ]; then
      t=$base cpu=$base_cpu kib=$base_kib
    else
      read -r t cpu kib < <(run "$command" "$j" $files)
    fi
    awk -v c="$command" -v j="$j" -v t="$t" -v b="$base" -v p="$cpu" -v k="$kib" -v f="$files" \
      'BEGIN { printf "z5 %s of %d files: -j %-3d %7.2f s   speed-up %5.2f of %-3d [>= %5.2f]   cpu %6.2f s   peak %4.0f MiB\n", c, f, j, t, b / t, j, 0.85 * j, p, k / 1024 }'
  done
  # What the machine itself allows: `most` separate one-thread processes at once, each over
  # the same share of the files, against one of them alone. Cores that slow down when all
  # are busy (a shared clock, cache or memory) bound any program's speed-up to this.
  read -r alone _ _ < <(copies "$command" 1 $((files / most)))
  read -r together _ _ < <(copies "$command" "$most" $((files / most)))
  awk -v c="$command" -v j="$most" -v a="$alone" -v t="$together" \
    'BEGIN { printf "z5 %s, %d one-thread processes at once: speed-up %5.2f of %-3d (what the machine allows)\n", c, j, j * a / t, j }'
  # The same threads over a quarter of the files, the same pictures in the same order: the
  # peak should hardly change with the count.
  read -r t cpu kib < <(run "$command" "$most" $((files / 4)))
  awk -v c="$command" -v j="$most" -v k="$kib" -v f="$((files / 4))" \
    'BEGIN { printf "z5 %s of %d files: -j %-3d peak %4.0f MiB (a quarter of the files, the same threads)\n", c, f, j, k / 1024 }'
done
