#!/usr/bin/env bash
# Rewrite benchmark: pdf-rewrite against `qpdf IN OUT` on the five largest files of the qpdf test
# corpus and on generated files of 30,000 and 300,000 small objects. Prints wall time (s) and
# peak resident memory (MiB) of each run side by side. Builds nothing: the build tree (default
# build/) must hold tools/pdf-rewrite and tools/make-many-objects.
#   bench/rewrite-bench.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
rewrite=$build/tools/pdf-rewrite
generate=$build/tools/make-many-objects
corpus=$root/../shared/corpus/pdf/qpdf-qtest
gnu_time=/usr/bin/time

for tool in "$rewrite" "$generate"; do
  [ -x "$tool" ] || { echo "missing $tool: build the tree first (ninja -C $build)" >&2; exit 2; }
done
[ -x "$gnu_time" ] || { echo "missing $gnu_time (Debian package time)" >&2; exit 2; }
command -v qpdf >/dev/null || { echo "missing qpdf" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/rewrite-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

inputs=()
for count in 30000 300000; do
  "$generate" "$count" "$work/many-$count.pdf"
  inputs+=("$work/many-$count.pdf")
done
if [ -d "$corpus" ]; then
  while IFS= read -r file; do
    inputs+=("$file")
  done < <(find "$corpus" -maxdepth 1 -type f -printf '%s\t%p\n' | sort -rn | head -5 | cut -f2-)
else
  echo "(no corpus at $corpus: generated files only)" >&2
fi

# measure OUT_PREFIX PROGRAM ARGS...: "seconds MiB status" of one run.
measure() {
  local prefix=$1
  shift
  local status=0
  "$gnu_time" -f "%e %M" -o "$prefix.time" "$@" >"$prefix.out" 2>/dev/null || status=$?
  local seconds kib
  read -r seconds kib < <(tail -1 "$prefix.time")
  printf '%s %s %s\n' "$seconds" "$((kib / 1024))" "$status"
}

# Columns: size of the input; for each program its wall time, peak memory and exit status,
# and pdf-rewrite's result code.
printf '%-34s %7s | %7s %8s %4s %-24s | %7s %8s %4s\n' file KiB "ours s" "ours MiB" exit result "qpdf s" "qpdf MiB" exit
for input in "${inputs[@]}"; do
  name=$(basename "$input")
  kib=$(( $(stat -c %s "$input") / 1024 ))
  read -r our_s our_mib our_rc < <(measure "$work/ours" "$rewrite" "$input" "$work/ours.pdf")
  read -r qpdf_s qpdf_mib qpdf_rc < <(measure "$work/qpdf" qpdf "$input" "$work/qpdf.pdf")
  result=$(awk '{ print $3 }' "$work/ours.out")
  printf '%-34s %7s | %7s %8s %4s %-24s | %7s %8s %4s\n' "$name" "$kib" "$our_s" "$our_mib" "$our_rc" \
    "${result:-none}" "$qpdf_s" "$qpdf_mib" "$qpdf_rc"
  rm -f "$work/ours.pdf" "$work/qpdf.pdf"
done
