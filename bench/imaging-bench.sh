#!/usr/bin/env bash
# Imaging benchmark: builds imaging-bench (release, -DTRIMORA_BUILD_BENCH=ON) in BUILD_DIR (default
# build-bench/), makes a 12-megapixel test photo with ImageMagick, runs our benchmark and the peer
# tools on it (tjbench for JPEG, ImageMagick's -resize), and measures the resample quality as PSNR
# against ImageMagick's high-precision Lanczos resize.
#   bench/imaging-bench.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-bench}
case $build in /*) ;; *) build=$root/$build ;; esac
quality=85
box=1600x1600

for tool in convert compare tjbench; do
  command -v "$tool" >/dev/null || { echo "missing $tool (Debian packages imagemagick, libjpeg-turbo-progs)" >&2; exit 2; }
done

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRIMORA_BUILD_BENCH=ON -DTRIMORA_BUILD_TESTS=OFF >/dev/null
ninja -C "$build" imaging-bench >/dev/null
bench=$build/bench/imaging/imaging-bench

work=$(mktemp -d "${TMPDIR:-/tmp}/imaging-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# The photo: smooth fractal colour with grain and hard edges, 4000 x 3000.
echo "== making the 4000x3000 test photo" >&2
convert -size 4000x3000 -seed 5 plasma:fractal -blur 0x2 -attenuate 0.4 +noise Gaussian \
  -stroke black -strokewidth 2 -fill none -draw "circle 2000,1500 2000,300" \
  -draw "line 0,0 3999,2999" -draw "line 0,2999 3999,0" \
  -stroke white -strokewidth 1 -draw "rectangle 400,400 3600,2600" \
  -depth 8 photo.ppm
convert photo.ppm -quality $quality -sampling-factor 2x2 photo.jpg
read -r width height < <(identify -format '%w %h\n' photo.ppm)
target=$(awk -v w="$width" -v h="$height" 'BEGIN { r = w / 1600 > h / 1600 ? w / 1600 : h / 1600; printf "%dx%d", int(w / r), int(h / r) }')
cores=$(nproc)

echo "== ours (Google Benchmark; Mpix/s = source megapixels per second)"
"$bench" --photo=photo.ppm --jpeg=photo.jpg --resampled=ours.ppm --benchmark_min_time=2 \
  --benchmark_counters_tabular=true

echo
echo "== tjbench: decode of the same JPEG (full, then 1/2 as our DCT-scaled decode), and encode q$quality 4:2:0"
tjbench photo.jpg -benchtime 2 -warmup 1 -nowrite -quiet 2>&1 | tail -n +1
tjbench photo.jpg -scale 1/2 -benchtime 2 -warmup 1 -nowrite -quiet 2>&1 | tail -n +1
tjbench photo.ppm $quality -subsamp 420 -benchtime 2 -warmup 1 -nowrite -quiet 2>&1 | tail -n +1

# ImageMagick's resize (default filter) timed as the median of 5 runs; the run without -resize is
# subtracted, so reading the PPM does not count.
seconds() { local s; s=$(date +%s.%N); "$@" >/dev/null 2>&1; awk -v a="$s" -v b="$(date +%s.%N)" 'BEGIN { printf "%.4f\n", b - a }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
im_time() {
  local with without
  with=$(for _ in 1 2 3 4 5; do seconds env "$@" convert photo.ppm -resize $box null:; done | median)
  without=$(for _ in 1 2 3 4 5; do seconds env "$@" convert photo.ppm null:; done | median)
  awk -v a="$with" -v b="$without" -v mp="$((width * height))" \
    'BEGIN { d = a - b; printf "%.4f s resize (%.4f s with read), %.1f Mpix/s\n", d, a, mp / 1e6 / d }'
}
echo
echo "== ImageMagick convert -resize $box ($(convert -version | head -1 | cut -d' ' -f2-4))"
echo "all $cores threads: $(im_time MAGICK_THREAD_LIMIT="$cores")"
echo "1 thread:    $(im_time MAGICK_THREAD_LIMIT=1)"

echo
echo "== quality: PSNR against convert -filter Lanczos -distort Resize $target, 16-bit"
convert photo.ppm -filter Lanczos -distort Resize "$target!" -depth 16 reference.png
convert photo.ppm -resize $box imagemagick.ppm
for candidate in ours.ppm imagemagick.ppm; do
  printf '%-16s %s: ' "$candidate" "$(identify -format '%wx%h' "$candidate")"
  compare -metric PSNR "$candidate" reference.png null: 2>&1 || true
  echo " dB"
done
