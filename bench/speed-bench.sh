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
for tool in "$gnu_time" djpeg cjpeg eatmydata taskset python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/speed-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
unset TRIMORA_DEBUG TRIMORA_THREADS

# A folder in memory (tmpfs) for the runs whose results should reach no disk; none: those rows
# are left out.
memory=
for folder in /dev/shm /run/user/$(id -u); do
  if [ "$(stat -f -c %T "$folder" 2>/dev/null)" = tmpfs ] && [ -w "$folder" ]; then
    memory=$(mktemp -d "$folder/speed-bench.XXXXXX")
    break
  fi
done
trap 'rm -rf "$work" ${memory:+"$memory"}' EXIT

# The last processor this process may use: the first ones take the machine's other work.
last_cpu=$(awk '/^Cpus_allowed_list:/ { n = split($2, parts, /[,-]/); print parts[n] }' /proc/self/status)
# The last eight of them (all, when there are fewer), as a list for taskset, and their count.
eight_cpus=$(awk '/^Cpus_allowed_list:/ {
  n = split($2, ranges, ",")
  for (i = 1; i <= n; i++) { m = split(ranges[i], ends, "-"); for (c = ends[1]; c <= ends[m]; c++) cpus[++k] = c }
  for (i = (k > 8 ? k - 7 : 1); i <= k; i++) printf "%s%s", cpus[i], (i < k ? "," : "")
}' /proc/self/status)
eight_count=$(echo "$eight_cpus" | awk -F, '{ print NF }')

# --- Inputs ---------------------------------------------------------------------------------
echo "making the inputs in $work ..." >&2
"$generator" --speed-bench "$work/in"
"$many" 1000000 "$work/in/many.pdf"
"$generator" --office-bench 40 1 "$work/in/office" >/dev/null
in=$work/in
mkdir "$in/tiny"
python3 "$root/bench/tiny_pngs.py" "$in/tiny" 40000
for count in 2000 40000; do seq -f 'image-%06g.png' 0 $((count - 1)) >"$in/tiny-$count.txt"; done

# --- Measuring ------------------------------------------------------------------------------
# measure NAME COMMAND...: one run of COMMAND through sh -c (its output thrown away), in a fresh
# folder out/NAME that the command may write (trimora never replaces a file), below the folder
# out_root names for NAME ($work/out unless said); wall seconds, CPU seconds (user + system) and
# peak KiB are added to NAME.times.
declare -A out_root=()
measure() {
  local name=$1
  shift
  local out=${out_root[$name]:-$work/out}/$name
  rm -rf "$out"
  mkdir -p "$out"
  OUT=$out "$gnu_time" -f "%e %U %S %M" -o "$work/$name.time" sh -c "$*" >/dev/null 2>&1 ||
    echo "($name exited with a failure)" >&2
  tail -1 "$work/$name.time" | awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' >>"$work/$name.times"
}
median() { awk -v c="$2" '{ print $c }' "$1" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
peak() { awk '$3 > m { m = $3 } END { print m + 0 }' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# take_turns A-NAME A-COMMAND B-NAME B-COMMAND: the two take turns RUNS times; their medians of
# wall and CPU seconds are left in aw ac bw bc.
take_turns() {
  local a=$1 acmd=$2 b=$3 bcmd=$4 run
  rm -f "$work/$a.times" "$work/$b.times"
  for ((run = 1; run <= runs; run++)); do
    measure "$a" "$acmd"
    measure "$b" "$bcmd"
  done
  aw=$(median "$work/$a.times" 1)
  ac=$(median "$work/$a.times" 2)
  bw=$(median "$work/$b.times" 1)
  bc=$(median "$work/$b.times" 2)
}

# pair LABEL A-NAME A-COMMAND B-NAME B-COMMAND: take_turns, then prints the medians of each and the
# ratio A/B of wall and CPU seconds.
pair() {
  local label=$1 a=$2 b=$4
  take_turns "$2" "$3" "$4" "$5"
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

# The same folder with its results (and so the temporary ones, which are thrown away) on the disk
# and in memory: a result that is not kept should cost the disk nothing.
if [ -n "$memory" ]; then
  out_root[memory]=$memory
  pair "2,000 already slim files, results on $(findmnt -n -o FSTYPE -T "$work")" disk "$(slim "$in/slim")" \
    memory "$(slim "$in/slim")"
else
  echo "(no writable tmpfs folder: the row of results on disk against memory is left out)"
fi

# 5. PDF files without a replaceable image, against the engine's own load-and-save; the text PDF
# twenty times over, as one run takes less than GNU time's hundredth of a second.
repeat() { echo "for i in \$(seq 20); do $1 || exit 1; done"; }
pair "352-page text PDF, 20 times" trimora \
  "$(repeat "'$trimora' --output-dir \"\$OUT/\$i\" '$in/text-352.pdf' >/dev/null")" \
  pdf-rewrite "$(repeat "'$rewrite' '$in/text-352.pdf' \"\$OUT/r\$i.pdf\"")"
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

# 7. Sixteen photographs of one PDF on one processor (the last one this process may use), against
# the same run on all of them; and the threads the pinned run starts.
echo
pair "16 photographs in a PDF" pinned "exec taskset -c $last_cpu '$trimora' --output-dir \"\$OUT\" '$in/photos-16.pdf'" \
  unpinned "$(slim "$in/photos-16.pdf")"
for mode in pinned unpinned; do
  rm -rf "$work/out/threads"
  if [ "$mode" = pinned ]; then
    taskset -c "$last_cpu" "$trimora" --output-dir "$work/out/threads" "$in/photos-16.pdf" >/dev/null 2>&1 &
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

# 8. Tiny files given on the command line, 2,000 against 40,000 of them: the CPU time per file
# should not grow with their number.
echo
tiny() { echo "cd '$in/tiny' && exec '$trimora' --output-dir \"\$OUT\" -- \$(cat '$in/tiny-$1.txt')"; }
per_file() { awk -v s="$1" -v n="$2" 'BEGIN { printf "%.3f", s * 1000 / n }'; }
take_turns files-2000 "$(tiny 2000)" files-40000 "$(tiny 40000)"
printf '%-58s %8s %8s\n' "tiny files on the command line: ms per file, 2,000" "$(per_file "$aw" 2000)" "$(per_file "$ac" 2000)"
printf '%-58s %8s %8s\n' "tiny files on the command line: ms per file, 40,000" "$(per_file "$bw" 40000)" "$(per_file "$bc" 40000)"
printf '%-58s %8s %8s\n' "tiny files on the command line: per file, 40,000 / 2,000" \
  "$(ratio "$(per_file "$bw" 40000)" "$(per_file "$aw" 2000)")" "$(ratio "$(per_file "$bc" 40000)" "$(per_file "$ac" 2000)")"

# 9. The same sixteen photographs as the files of a folder against them in one PDF (both spread
# their pictures over the processors), and given one by one on the command line against them as
# the folder; and a presentation of 40 photographs on eight processors, whose cores used are its
# CPU time over its wall time.
echo
pair "16 photos as files vs the same photos in one PDF" files "$(slim "$in/photos-16")" pdf "$(slim "$in/photos-16.pdf")"
pair "16 photos given on the command line vs the same in one folder" given \
  "cd '$in/photos-16' && $(slim '$(ls)')" folder "$(slim "$in/photos-16")"
rm -f "$work/pptx-40.times"
for ((run = 1; run <= runs; run++)); do
  measure pptx-40 "exec taskset -c $eight_cpus '$trimora' --output-dir \"\$OUT\" '$in/office/bench.pptx'"
done
pw=$(median "$work/pptx-40.times" 1)
pc=$(median "$work/pptx-40.times" 2)
printf '%-58s %8s %8s\n' "pptx with 40 pictures on $eight_count CPUs" "$pw" "$pc"
printf '%-58s %8s\n' "pptx with 40 pictures on $eight_count CPUs: cores used" "$(ratio "$pc" "$pw")"
