#!/usr/bin/env bash
# Archive benchmark: the engine's zip reader and writer (trimora-archive) against Info-ZIP
# (unzip, zip -6) and bsdtar on a generated archive of mixed files, and trimora on a folder of
# 2,000 images and on an archive of them. Prints wall time, MB/s (of the unpacked bytes), output
# size and peak resident memory of each run. Builds nothing: the build tree (default build/) must
# hold tools/trimora-archive and tools/trimora.
#   bench/archive-bench.sh [BUILD_DIR]
# SIZE_MB (default 200) sets the size of the mixed tree, IMAGES (default 2000) the image count.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
archive_tool=$build/tools/trimora-archive
trimora=$build/tools/trimora
gnu_time=/usr/bin/time
size_mb=${SIZE_MB:-200}
image_count=${IMAGES:-2000}

for tool in "$archive_tool" "$trimora"; do
  [ -x "$tool" ] || { echo "missing $tool: build the tree first (ninja -C $build)" >&2; exit 2; }
done
for tool in "$gnu_time" zip unzip bsdtar python3 convert; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/archive-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"

# --- Inputs ---------------------------------------------------------------------------------
# Mixed tree of about SIZE_MB: text that compresses well, photos that do not, random bytes,
# uncompressed bitmaps, and a thousand small files in nested folders.
echo "making the inputs in $work ..." >&2
mkdir -p "$work/mixed" "$work/images"
for seed in 1 2 3 4 5 6 7 8; do
  convert -seed "$seed" -size 1024x768 "plasma:fractal" +noise Gaussian -quality 92 "$work/photo$seed.jpg"
done
convert -size 800x600 "gradient:steelblue-white" "$work/chart.bmp"
python3 - "$work/mixed" "$work" "$size_mb" <<'PY'
import os, random, shutil, sys
out, work, size_mb = sys.argv[1], sys.argv[2], int(sys.argv[3])
rng = random.Random(42)
quarter = size_mb * (1 << 20) // 4
def folder(*parts):
    path = os.path.join(out, *parts)
    os.makedirs(path, exist_ok=True)
    return path
# text: log lines
written, n = 0, 0
while written < quarter:
    path = os.path.join(folder('logs', 'y%d' % (n % 5)), 'server-%04d.log' % n)
    with open(path, 'w') as f:
        for i in range(20000):
            f.write('2026-12-%02d 10:%02d:%02d INFO request %d took %d ms from 10.0.%d.%d\n'
                    % (1 + i % 28, i % 60, (i * 7) % 60, rng.randrange(10**6), rng.randrange(900), i % 256, n % 256))
    written += os.path.getsize(path); n += 1
# photos
written, n = 0, 0
while written < quarter:
    src = os.path.join(work, 'photo%d.jpg' % (1 + n % 8))
    dst = os.path.join(folder('photos', 'album%d' % (n % 10)), 'IMG_%05d.jpg' % n)
    shutil.copyfile(src, dst); written += os.path.getsize(dst); n += 1
# random bytes
written, n = 0, 0
while written < quarter:
    path = os.path.join(folder('blobs'), 'blob%03d.bin' % n)
    with open(path, 'wb') as f:
        f.write(os.urandom(4 << 20))
    written += 4 << 20; n += 1
# bitmaps and small files
written, n = 0, 0
while written < quarter:
    dst = os.path.join(folder('charts'), 'chart%04d.bmp' % n)
    shutil.copyfile(os.path.join(work, 'chart.bmp'), dst); written += os.path.getsize(dst); n += 1
for i in range(1000):
    path = os.path.join(folder('small', 'a%d' % (i % 10), 'b%d' % (i % 7)), 'note%04d.txt' % i)
    with open(path, 'w') as f:
        f.write(('note %d ' % i) * rng.randrange(100, 1200))
os.makedirs(os.path.join(out, 'empty', 'folder'), exist_ok=True)
PY
python3 - "$work/images" "$work" "$image_count" <<'PY'
import os, shutil, sys
out, work, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
for n in range(count):
    sub = os.path.join(out, 'set%02d' % (n % 20))
    os.makedirs(sub, exist_ok=True)
    shutil.copyfile(os.path.join(work, 'photo%d.jpg' % (1 + n % 8)), os.path.join(sub, 'IMG_%05d.jpg' % n))
PY
(cd "$work/mixed" && zip -q -6 -r "$work/mixed-infozip.zip" .)
(cd "$work/images" && zip -q -0 -r "$work/images.zip" .)
mixed_bytes=$(du -sb --apparent-size "$work/mixed" | cut -f1)

# --- Measuring ------------------------------------------------------------------------------
# measure NAME COMMAND...: one run; prints "seconds MiB status".
measure() {
  local name=$1
  shift
  local status=0
  "$gnu_time" -f "%e %M" -o "$work/$name.time" "$@" >"$work/$name.out" 2>"$work/$name.err" || status=$?
  local seconds kib
  read -r seconds kib < <(tail -1 "$work/$name.time")
  printf '%s %s %s\n' "$seconds" "$((kib / 1024))" "$status"
}

mbps() { awk -v b="$1" -v s="$2" 'BEGIN { if (s > 0) printf "%.1f", b / 1048576 / s; else print "-" }'; }

row() {  # operation tool seconds MiB status output-bytes
  printf '%-10s %-16s %8s %8s %8s %6s %14s\n' "$1" "$2" "$3" "$(mbps "$mixed_bytes" "$3")" "$4" "$5" "$6"
}

echo
echo "mixed tree: $((mixed_bytes / 1048576)) MiB in $(find "$work/mixed" -type f | wc -l) files"
printf '%-10s %-16s %8s %8s %8s %6s %14s\n' operation tool seconds "MB/s" "peak MiB" exit "output bytes"

sync
read -r s m rc < <(measure unzip unzip -q "$work/mixed-infozip.zip" -d "$work/x-unzip")
row unpack "unzip" "$s" "$m" "$rc" "-"
read -r s m rc < <(measure bsdtar-x bsdtar -xf "$work/mixed-infozip.zip" -C "$(mkdir -p "$work/x-bsdtar" && echo "$work/x-bsdtar")")
row unpack "bsdtar" "$s" "$m" "$rc" "-"
read -r s m rc < <(measure ours-x "$archive_tool" unpack "$work/mixed-infozip.zip" "$work/x-ours")
row unpack "trimora-archive" "$s" "$m" "$rc" "-"
diff -r "$work/mixed" "$work/x-ours" >/dev/null && echo "(trimora-archive unpacked every file byte for byte)" ||
  echo "(trimora-archive's unpacked tree DIFFERS)"
rm -rf "$work/x-unzip" "$work/x-bsdtar" "$work/x-ours"

sync
read -r s m rc < <(cd "$work/mixed" && measure zip zip -q -6 -r "$work/p-zip.zip" .)
row pack "zip -6" "$s" "$m" "$rc" "$(stat -c %s "$work/p-zip.zip")"
read -r s m rc < <(cd "$work/mixed" && measure bsdtar-c bsdtar --format zip -cf "$work/p-bsdtar.zip" .)
row pack "bsdtar" "$s" "$m" "$rc" "$(stat -c %s "$work/p-bsdtar.zip")"
read -r s m rc < <(measure ours-c "$archive_tool" pack "$work/mixed" "$work/p-ours.zip")
row pack "trimora-archive" "$s" "$m" "$rc" "$(stat -c %s "$work/p-ours.zip")"
unzip -tq "$work/p-ours.zip" >/dev/null && echo "(unzip -t accepts trimora-archive's archive)" ||
  echo "(unzip -t REFUSES trimora-archive's archive)"
rm -f "$work"/p-*.zip

# trimora on the images: a folder (beside each file) and an archive of the same images.
image_bytes=$(du -sb --apparent-size "$work/images" | cut -f1)
echo
echo "images: $image_count files, $((image_bytes / 1048576)) MiB"
printf '%-26s %8s %10s %8s %6s\n' run seconds "files/s" "peak MiB" exit
read -r s m rc < <(measure t-folder "$trimora" --recursive --output-dir "$work/out" "$work/images")
printf '%-26s %8s %10s %8s %6s\n' "trimora folder" "$s" "$(awk -v n="$image_count" -v s="$s" 'BEGIN { printf "%.1f", n / s }')" "$m" "$rc"
read -r s m rc < <(measure t-archive "$trimora" --recursive --output-dir "$work/out" "$work/images.zip")
printf '%-26s %8s %10s %8s %6s\n' "trimora archive" "$s" "$(awk -v n="$image_count" -v s="$s" 'BEGIN { printf "%.1f", n / s }')" "$m" "$rc"
echo "archive: $(stat -c %s "$work/images.zip") bytes -> $(stat -c %s "$work/out/images.zip") bytes"
