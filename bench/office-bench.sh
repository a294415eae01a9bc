#!/usr/bin/env bash
# Office benchmark: trimora on a generated presentation of SLIDES photographs (one per slide) and
# a Word document of PICTURES photographs, and on the same photographs as stand-alone JPEG files,
# in one run. Prints wall and CPU time, peak resident memory and output size of each run, and the
# package overhead: the time a package takes beyond that of its pictures on their own, over the
# latter.
# Builds nothing: the build tree (default build/) must hold tools/make_examples/make-examples
# and tools/trimora.
#   bench/office-bench.sh [BUILD_DIR]
# SLIDES (default 40) and PICTURES (default 20) set the photograph counts, RUNS (default 5) the
# runs of each measurement (the median times and the largest peak are shown).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
generator=$build/tools/make_examples/make-examples
trimora=$build/tools/trimora
gnu_time=/usr/bin/time
slides=${SLIDES:-40}
pictures=${PICTURES:-20}
runs=${RUNS:-5}

for tool in "$generator" "$trimora"; do
  [ -x "$tool" ] || { echo "missing $tool: build the tree first (ninja -C $build)" >&2; exit 2; }
done
for tool in "$gnu_time" identify unzip; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/office-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"

# --- Inputs ---------------------------------------------------------------------------------
# bench.pptx and bench.docx, and their photographs byte for byte as slides/slideNN.jpg and
# document/pictureNN.jpg: 3000 x 2000 pixels at JPEG quality 92.
echo "making the inputs in $work ..." >&2
"$generator" --office-bench "$slides" "$pictures" "$work/in"

# --- Measuring ------------------------------------------------------------------------------
# run_once NAME ARGS...: one run of trimora --output-dir OUT/NAME ARGS into a fresh folder
# (trimora never replaces a file); its wall seconds, KiB and CPU seconds (user and system) are
# added to NAME.times, a failure's status to NAME.status.
run_once() {
  local name=$1 status=0
  shift
  rm -rf "$work/out/$name"
  "$gnu_time" -f "%e %M %U %S" -o "$work/$name.time" "$trimora" --output-dir "$work/out/$name" "$@" \
    >"$work/$name.out" 2>"$work/$name.err" || status=$?
  tail -1 "$work/$name.time" | awk '{ printf "%s %s %.2f\n", $1, $2, $3 + $4 }' >>"$work/$name.times"
  [ "$status" -eq 0 ] || echo "$status" >"$work/$name.status"
}
# median FILE COLUMN: the median of a column of numbers.
median() { awk -v c="$2" '{ print $c }' "$1" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# summary NAME: "wall-seconds peak-MiB cpu-seconds status" of NAME's runs: the medians of the
# times, the largest peak.
summary() {
  local kib
  kib=$(awk '$2 > m { m = $2 } END { print m + 0 }' "$work/$1.times")
  printf '%s %s %s %s\n' "$(median "$work/$1.times" 1)" "$((kib / 1024))" "$(median "$work/$1.times" 3)" \
    "$(cat "$work/$1.status" 2>/dev/null || echo 0)"
}

bytes() { find "$@" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }'; }
row() {  # run pictures input-bytes wall-seconds cpu-seconds MiB status output-bytes
  printf '%-34s %8s %12s %8s %8s %8s %5s %12s\n' "$@"
}
overhead() {  # package-seconds images-seconds
  awk -v p="$1" -v i="$2" 'BEGIN { if (i > 0) printf "%+.1f%%", 100 * (p - i) / i; else print "-" }'
}

# slim_package NAME PACKAGE MEDIA FOLDER: the package; its photographs fitted into the size the
# package's pictures came out at (the size they are shown at, which the package run measures
# from its XML), as separate arguments; and the photographs at their own size. The three take
# turns RUNS times, so that a change in the machine's load reaches each alike. Prints the rows
# and the overhead.
slim_package() {
  local name=$1 package=$2 media=$3 folder=$4
  local count shown run s m cpu rc package_s package_cpu images_s images_cpu
  count=$(find "$folder" -type f -name '*.jpg' | wc -l)
  run_once "$name-package" "$package"
  shown=$(unzip -p "$work/out/$name-package/$(basename "$package")" "$media" | identify -format '%wx%h' - 2>/dev/null) ||
    shown=""
  if [ -z "$shown" ]; then
    echo "(the slimmed $(basename "$package") has no $media: $(cat "$work/$name-package.err"))"
    return
  fi
  for ((run = 1; run <= runs; run++)); do
    [ "$run" -eq 1 ] || run_once "$name-package" "$package"
    run_once "$name-shown" --max-size "$shown" "$folder"/*.jpg
    run_once "$name-own" "$folder"/*.jpg
  done
  read -r s m cpu rc < <(summary "$name-package")
  package_s=$s
  package_cpu=$cpu
  row "$(basename "$package")" "$count" "$(stat -c %s "$package")" "$s" "$cpu" "$m" "$rc" \
    "$(bytes "$work/out/$name-package")"
  read -r s m cpu rc < <(summary "$name-shown")
  images_s=$s
  images_cpu=$cpu
  row "$(basename "$folder")/*.jpg, --max-size $shown" "$count" "$(bytes "$folder")" "$s" "$cpu" "$m" "$rc" \
    "$(bytes "$work/out/$name-shown")"
  read -r s m cpu rc < <(summary "$name-own")
  row "$(basename "$folder")/*.jpg, own size" "$count" "$(bytes "$folder")" "$s" "$cpu" "$m" "$rc" \
    "$(bytes "$work/out/$name-own")"
  echo "package overhead of $(basename "$package"): wall $(overhead "$package_s" "$images_s")" \
    "($package_s s against $images_s s), CPU $(overhead "$package_cpu" "$images_cpu")" \
    "($package_cpu s against $images_cpu s)"
  rm -rf "$work/out"
}

echo
echo "photographs: $slides for the presentation, $pictures for the document, 3000x2000, JPEG quality 92;"
echo "medians of $runs runs each (wall and CPU seconds, user and system), the largest peak"
row run pictures "input bytes" "wall s" "CPU s" "peak MiB" exit "output bytes"
sync
slim_package pptx "$work/in/bench.pptx" ppt/media/image1.jpeg "$work/in/slides"
echo
row run pictures "input bytes" "wall s" "CPU s" "peak MiB" exit "output bytes"
slim_package docx "$work/in/bench.docx" word/media/image1.jpeg "$work/in/document"
