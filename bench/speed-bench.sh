#!/usr/bin/env bash
# Speed and memory benchmark of the slimming passes: each figure set beside its yardstick in one
# run, and printed as a ratio.
# Builds nothing: the build tree (default build/) must hold tools/trimora, tools/pdf-rewrite,
# tools/make-many-objects and tools/make_examples/make-examples.
#   bench/speed-bench.sh [BUILD_DIR]
# RUNS (default 3) sets the runs of each command (the two of a pair take turns; medians are shown).
# TRIMORA names another trimora to measure (an older build, say) on the same inputs and yardsticks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
trimora=${TRIMORA:-$build/tools/trimora}
rewrite=$build/tools/pdf-rewrite
many=$build/tools/make-many-objects
generator=$build/tools/make_examples/make-examples
gnu_time=/usr/bin/time
runs=${RUNS:-3}

for tool in "$trimora" "$rewrite" "$many" "$generator"; do
  [ -x "$tool" ] || { echo "missing $tool: build the tree first (ninja -C $build)" >&2; exit 2; }
done
for tool in "$gnu_time" djpeg cjpeg eatmydata taskset; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/speed-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
unset TRIMORA_DEBUG TRIMORA_THREADS

# --- Inputs ---------------------------------------------------------------------------------
echo "making the inputs in $work ..." >&2
"$generator" --speed-bench "$work/in"
"$many" 1000000 "$work/in/many.pdf"
in=$work/in

# --- Measuring ------------------------------------------------------------------------------
# measure NAME COMMAND...: one run of COMMAND through sh -c (its output thrown away), in a fresh
# folder out/NAME that the command may write (trimora never replaces a file); wall seconds,
# CPU seconds (user + system) and peak KiB are added to NAME.times.
measure() {
  local name=$1
  shift
  rm -rf "$work/out/$name"
  mkdir -p "$work/out/$name"
  OUT=$work/out/$name "$gnu_time" -f "%e %U %S %M" -o "$work/$name.time" sh -c "$*" >/dev/null 2>&1 ||
    echo "($name exited with a failure)" >&2
  tail -1 "$work/$name.time" | awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' >>"$work/$name.times"
}
median() { awk -v c="$2" '{ print $c }' "$1" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
peak() { awk '$3 > m { m = $3 } END { print m + 0 }' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# pair LABEL A-NAME A-COMMAND B-NAME B-COMMAND: the two take turns RUNS times; prints the medians
# of each and the ratio A/B of wall and CPU seconds.
pair() {
  local label=$1 a=$2 acmd=$3 b=$4 bcmd=$5 run
  rm -f "$work/$a.times" "$work/$b.times"
  for ((run = 1; run <= runs; run++)); do
    measure "$a" "$acmd"
    measure "$b" "$bcmd"
  done
  local aw ac bw bc
  aw=$(median "$work/$a.times" 1)
  ac=$(median "$work/$a.times" 2)
  bw=$(median "$work/$b.times" 1)
  bc=$(median "$work/$b.times" 2)
  printf '%-58s %8s %8s %9s\n' "$label: $a" "$aw" "$ac" "$(($(peak "$work/$a.times") / 1024))"
  printf '%-58s %8s %8s %9s\n' "$label: $b" "$bw" "$bc" "$(($(peak "$work/$b.times") / 1024))"
  printf '%-58s %8s %8s\n' "$label: ratio $a / $b" "$(ratio "$aw" "$bw")" "$(ratio "$ac" "$bc")"
}

slim() { echo "exec '$trimora' --output-dir \"\$OUT\" $*"; }
traced() { echo "TRIMORA_DEBUG=1 exec '$trimora' --output-dir \"\$OUT\" $* 2>/dev/null"; }

echo
echo "medians of $runs runs: wall and CPU seconds (user + system), the largest peak in MiB"
printf '%-58s %8s %8s %9s\n' run "wall s" "CPU s" "peak MiB"

# 1 and 2. What the trace costs when it is on, against a run with it off: the PSNR of every
# re-encoded image (an 81-megapixel photograph kept at its size) and the trace lines (a
# 1,000,000-object file). A ratio near 1 means that the off run pays for the trace too.
pair "PSNR, 81-Mpixel JPEG in a PDF" trace-on "$(traced "$in/photo-own.pdf")" trace-off "$(slim "$in/photo-own.pdf")"
pair "trace, 1,000,000 objects" trace-on "$(traced "$in/many.pdf")" trace-off "$(slim "$in/many.pdf")"

# 3. A photograph fitted into half its size, against libjpeg-turbo's own scaled decoding and
# encoding at the same quality.
# The same picture in a Word document that shows it at half its size.
half_jpeg="djpeg -scale 1/2 '$in/photo-9000.jpg' | cjpeg -quality 35 -optimize >\"\$OUT/half.jpg\""
pair "half size, 9000x9000 JPEG" trimora "$(slim --max-size 4500x4500 "$in/photo-9000.jpg")" djpeg-cjpeg "$half_jpeg"
pair "half size, 9000x9000 JPEG in a docx" trimora "$(slim "$in/photo-half.docx")" djpeg-cjpeg "$half_jpeg"

# 4. A folder of 2,000 small files that stay as they are, against the same run with every flush
# made a no-op (eatmydata).
pair "2,000 already slim files" trimora "$(slim "$in/slim")" unflushed "exec eatmydata '$trimora' --output-dir \"\$OUT\" '$in/slim'"

# 5. PDF files without a replaceable image, against the engine's own load-and-save.
pair "352-page text PDF" trimora "$(slim "$in/text-352.pdf")" pdf-rewrite "exec '$rewrite' '$in/text-352.pdf' \"\$OUT/r.pdf\""
pair "1,000,000 objects" trimora "$(slim "$in/many.pdf")" pdf-rewrite "exec '$rewrite' '$in/many.pdf' \"\$OUT/r.pdf\""

# 6. Peak memory against the samples of the largest image, 9000 x 9000 at 8 bits per channel.
samples_kib=$((9000 * 9000 * 3 / 1024))
echo
printf '%-58s %9s %9s\n' "peak memory against the image's samples ($((samples_kib / 1024)) MiB)" "peak MiB" ratio
# Each input re-encoded at its own size, or fitted into half of it (--max-size, or drawn or shown
# at half).
for input in photo-own.pdf flate-own.pdf photo-9000.jpg photo-half.pdf flate-half.pdf photo-half.docx \
  photo-9000.png photo-9000.bmp \
  "--max-size 4500x4500 photo-9000.jpg" "--max-size 4500x4500 photo-9000.png" "--max-size 4500x4500 photo-9000.bmp"; do
  file=${input##* }
  options=${input% *}
  [ "$options" = "$input" ] && options=
  rm -f "$work/memory.times"
  measure memory "$(slim $options "$in/$file")"
  kib=$(peak "$work/memory.times")
  printf '%-58s %9s %9s\n' "$input" "$((kib / 1024))" "$(ratio "$kib" "$samples_kib")"
done

# 7. Sixteen photographs of one PDF on one processor (taskset -c 0), against the same run on all
# of them; and the threads the pinned run starts.
echo
pair "16 photographs in a PDF" pinned "exec taskset -c 0 '$trimora' --output-dir \"\$OUT\" '$in/photos-16.pdf'" \
  unpinned "$(slim "$in/photos-16.pdf")"
for mode in pinned unpinned; do
  rm -rf "$work/out/threads"
  if [ "$mode" = pinned ]; then
    taskset -c 0 "$trimora" --output-dir "$work/out/threads" "$in/photos-16.pdf" >/dev/null 2>&1 &
  else
    "$trimora" --output-dir "$work/out/threads" "$in/photos-16.pdf" >/dev/null 2>&1 &
  fi
  pid=$!
  most=0
  while kill -0 "$pid" 2>/dev/null; do
    now=$(awk '/^Threads:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)
    [ "${now:-0}" -gt "$most" ] && most=$now
    sleep 0.05
  done
  wait "$pid" || true
  printf '%-58s %8s\n' "16 photographs in a PDF: most threads, $mode" "$most"
done
