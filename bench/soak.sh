#!/usr/bin/env bash
# Soak benchmark: one trimora run over thousands of mixed files (PDFs with images, JPEGs, PNGs,
# BMPs, Office documents and zip archives, generated and from the corpus), its resident memory
# sampled every 0.2 s. Prints the peak and the median of each eighth of the run, so that memory
# that keeps rising over a long run shows. Builds nothing: the build tree
# (default build/) must hold tools/trimora and tools/make_examples/make-examples.
#   bench/soak.sh [BUILD_DIR] [FILES]      (FILES default 10000)
# TRIMORA names another trimora to measure (an older build, or a wrapper that execs one).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
files=${2:-10000}
trimora=${TRIMORA:-$build/tools/trimora}
examples=$build/tools/make_examples/make-examples
corpus=${TRIMORA_CORPUS_DIR:-$root/../shared/corpus}
seeds=30

for tool in "$trimora" "$examples"; do
  [ -x "$tool" ] || { echo "missing $tool: build the tree first (ninja -C $build)" >&2; exit 2; }
done
command -v python3 >/dev/null || { echo "missing python3" >&2; exit 2; }
[[ $files =~ ^[1-9][0-9]*$ ]] || { echo "FILES must be a positive number" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/soak.XXXXXX")
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/seed" "$work/in"

# The seeds: the example documents, small generated files and, when present, corpus files.
"$examples" "$work/seed" >/dev/null
python3 "$root/bench/soak_seeds.py" "$work/seed" "$seeds" "$work/seed/photo.jpg"
if command -v cjpeg >/dev/null; then
  for source in "$work"/seed/*.ppm; do
    cjpeg -quality 90 "$source" >"${source%.ppm}.jpg"
  done
else
  echo "(no cjpeg, libjpeg-turbo-progs: the generated JPEG seeds are left out)" >&2
fi
rm -f "$work"/seed/*.ppm
# Zip archives of a few seeds each (deflated, one of them with a sub-folder), so that every part
# of the run unpacks, slims and packs archives too.
python3 - "$work/seed" <<'PY'
import os, sys, zipfile
seed = sys.argv[1]
names = sorted(n for n in os.listdir(seed) if n.endswith((".png", ".jpg", ".pdf")))
for k in range(4):
    chosen = names[k::4][:6]
    with zipfile.ZipFile(os.path.join(seed, "bundle-%d.zip" % k), "w", zipfile.ZIP_DEFLATED) as z:
        for i, name in enumerate(chosen):
            z.write(os.path.join(seed, name), ("scans/" if i % 2 else "") + name)
PY
mkdir "$work/corpus"
if [ -d "$corpus" ]; then
  find "$corpus/pdf/qpdf-qtest" "$corpus/pdf/readers-accept" "$corpus/images/jpeg" "$corpus/images/pngsuite/png" \
    "$corpus/images/bmp/images" "$corpus/office/poi/with-images" "$corpus/zip/zip2" -maxdepth 1 -type f \
    \( -name '*.pdf' -o -name '*.jpg' -o -name '*.png' -o -name '*.bmp' -o -name '*.docx' -o -name '*.pptx' \
    -o -name '*.xlsx' -o -name '*.xlsm' -o -name '*.zip' \) -exec ln -s {} "$work/corpus/" \; 2>/dev/null || true
else
  echo "(no corpus at $corpus: generated files only)" >&2
fi
mapfile -t own_seeds < <(find "$work/seed" -mindepth 1 -maxdepth 1 | sort)
mapfile -t corpus_seeds < <(find "$work/corpus" -mindepth 1 -maxdepth 1 -printf '%l\n' | sort)

# FILES inputs with names of their own (results land in one folder): every other one a seed of
# our own, the others corpus files, each list in turn, so that every part of the run has the same
# mix. Hard links keep the disk use to the seeds'.
for ((i = 0; i < files; i++)); do
  if ((i % 2 == 1 && ${#corpus_seeds[@]} > 0)); then
    seed=${corpus_seeds[i / 2 % ${#corpus_seeds[@]}]}
  else
    seed=${own_seeds[i / 2 % ${#own_seeds[@]}]}
  fi
  printf -v name '%05d-%s' "$i" "${seed##*/}"
  ln "$seed" "$work/in/$name" 2>/dev/null || cp "$seed" "$work/in/$name"
done
echo "inputs: $files files from ${#own_seeds[@]} generated seeds and ${#corpus_seeds[@]} corpus files ($(du -sh "$work/in" | cut -f1) on disk)"
echo "by kind: $(find "$work/in" -type f | sed 's/.*\.//' | sort | uniq -c | awk '{ printf "%s %s  ", $1, $2 }')"

# VmRSS in kB every 0.2 s, one line each, while trimora runs.
start=$(date +%s%N)
"$trimora" --recursive --output-dir "$work/out" "$work"/in/* >"$work/report.txt" 2>"$work/errors.txt" &
pid=$!
peak_kb=0
while kill -0 "$pid" 2>/dev/null; do
  while read -r key value _; do
    case $key in
      VmRSS:) echo "$value" >>"$work/rss.txt" ;;
      VmHWM:) peak_kb=$value ;;
    esac
  done 2>/dev/null <"/proc/$pid/status" || true
  sleep 0.2
done
status=0
wait "$pid" || status=$?
pid=
end=$(date +%s%N)

written=$(find "$work/out" -type f 2>/dev/null | wc -l)
tenths=$(((end - start) / 100000000))
printf 'trimora exit status %d, %d results written, %d.%d s\n' "$status" "$written" $((tenths / 10)) $((tenths % 10))
[ -s "$work/rss.txt" ] || { echo "no memory samples: trimora ended at once" >&2; exit 1; }
python3 - "$work/rss.txt" "$peak_kb" <<'PY'
import statistics, sys
samples = [int(line) for line in open(sys.argv[1]) if line.strip()]
peak = max(max(samples), int(sys.argv[2]))
print("samples %d, peak %.1f MiB (VmHWM)" % (len(samples), peak / 1024))
eighths = []
for part in range(8):
    chunk = samples[len(samples) * part // 8:len(samples) * (part + 1) // 8] or samples[-1:]
    eighths.append("%.1f" % (statistics.median(chunk) / 1024))
print("median MiB of each eighth: " + " ".join(eighths))
PY
