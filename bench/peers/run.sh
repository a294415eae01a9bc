#!/usr/bin/env bash
# Sets trimora beside qpdf --optimize-images and Ghostscript's pdfwrite (/ebook) on PDF files of
# the shared corpus and on the generated examples: output size, wall time, peak memory and the
# quality of each output. bench/peers/run.sh [BUILD_DIR] (default build); builds nothing and is not
# run by CI. Everything is written into a temporary folder that is removed at exit; the inputs are
# read where they are.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tree=${1:-build}
case $tree in /*) ;; *) tree=$root/$tree ;; esac
corpus=$root/../shared/corpus/pdf/qpdf-qtest
corpus_files=(image-streams.pdf large-inline-image.pdf fax-decode-parms.pdf small-images.pdf)

# The peers and the measuring tools, from Debian, only when missing.
missing=()
for pkg in ghostscript qpdf poppler-utils imagemagick time; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

inputs=()
if [ -d "$corpus" ]; then
  for name in "${corpus_files[@]}"; do
    if [ -f "$corpus/$name" ]; then inputs+=("$corpus/$name"); else echo "notice: $corpus/$name is missing"; fi
  done
else
  echo "notice: no corpus at $corpus; only the generated examples are measured"
fi
if [ -x "$tree/tools/make_examples/make-examples" ]; then
  "$tree/tools/make_examples/make-examples" "$work/examples"
  inputs+=("$work/examples"/*)
else
  echo "notice: $tree/tools/make_examples/make-examples is not built; the examples are left out"
fi
trimora=$("$root/scripts/find-trimora.sh" "$tree") || {
  trimora=""
  echo "notice: trimora is not built in $tree; its rows say so"
}
[ ${#inputs[@]} -gt 0 ] || { echo "nothing to measure"; exit 1; }

# Fingerprints of the inputs, to show afterwards that no tool touched them.
sha256sum "${inputs[@]}" >"$work/inputs.sha256"

# render FILE FOLDER: the pages of a PDF at 50 dpi as FOLDER/p-N.png; prints the page count.
render() {
  mkdir -p "$2"
  pdftoppm -r 50 -png "$1" "$2/p" 2>/dev/null || true
  find "$2" -name 'p-*.png' | wc -l
}

# psnr A B: ImageMagick's PSNR of two images ("inf" when identical); empty when they cannot be compared.
psnr() {
  local value
  value=$(compare -metric PSNR "$1" "$2" null: 2>&1 >/dev/null) || true
  case $value in
    inf | [0-9]*) echo "$value" | awk '{print $1}' ;;
    *) echo "" ;;
  esac
}

# quality ORIGINAL OUTPUT KIND: the mean PSNR of the rendered pages (PDF) or of the image itself;
# "n/a" for an Office document. Identical pages give "inf"; they are left out of the mean and
# counted beside it.
quality() {
  local original=$1 output=$2 kind=$3
  if [ "$kind" = office ]; then
    echo n/a
    return
  fi
  if [ "$kind" != pdf ]; then
    local value
    value=$(psnr "$original" "$output")
    case $value in
      "" ) echo "not comparable" ;;
      inf) echo inf ;;
      *) awk -v v="$value" 'BEGIN { printf "%.1f", v }' ;;
    esac
    return
  fi
  local ref out=$work/render/out
  ref=$work/render/$(basename "$original").ref
  [ -d "$ref" ] || render "$original" "$ref" >/dev/null
  rm -rf "$out"
  local pages_ref pages_out
  pages_ref=$(find "$ref" -name 'p-*.png' | wc -l)
  pages_out=$(render "$output" "$out")
  if [ "$pages_ref" -eq 0 ] || [ "$pages_ref" -ne "$pages_out" ]; then
    echo "pages $pages_out of $pages_ref"
    return
  fi
  local sum=0 counted=0 identical=0 bad=0 page value
  for page in "$ref"/p-*.png; do
    value=$(psnr "$page" "$out/$(basename "$page")")
    if [ -z "$value" ]; then
      bad=$((bad + 1))
    elif [ "$value" = inf ]; then
      identical=$((identical + 1))
    else
      sum=$(awk -v s="$sum" -v v="$value" 'BEGIN { print s + v }')
      counted=$((counted + 1))
    fi
  done
  local text
  if [ "$counted" -gt 0 ]; then
    text=$(awk -v s="$sum" -v n="$counted" 'BEGIN { printf "%.1f", s / n }')
    [ "$identical" -eq 0 ] || text="$text (+$identical inf)"
  else
    text=inf
  fi
  [ "$bad" -eq 0 ] || text="$text, $bad not comparable"
  echo "$text"
}

rows=$work/rows
: >"$rows"
# row FILE TOOL SIZE PERCENT TIME MEMORY QUALITY
row() { printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$@" >>"$rows"; }

# measure NAME ORIGINAL KIND OUTPUT COMMAND...: runs COMMAND under GNU time and adds its row.
# A tool that exits with a failure, or leaves no output, shows "failed".
measure() {
  local tool=$1 original=$2 kind=$3 output=$4
  shift 4
  local name status=0
  name=$(basename "$original")
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >"$work/tool.log" 2>&1 || status=$?
  # qpdf exits with 3 when it wrote its output with warnings.
  [ "$tool" = qpdf ] && [ "$status" -eq 3 ] && status=0
  if [ -d "$output" ]; then
    output=$(find "$output" -maxdepth 1 -type f | head -n 1)
  fi
  local seconds kib size before
  read -r seconds kib < <(tail -n 1 "$work/time") || true
  # trimora writes nothing for a file it finds already slim (exit 0): the original stands.
  if [ "$status" -eq 0 ] && [ "$tool" = trimora ] && [ -z "$output" ]; then
    row "$name" "$tool" "$(stat -c %s "$original")" "100.0%" "$seconds" \
      "$(awk -v k="$kib" 'BEGIN { printf "%.1f", k / 1024 }')" "kept (already slim)"
    return
  fi
  if [ "$status" -ne 0 ] || [ -z "$output" ] || [ ! -s "$output" ]; then
    row "$name" "$tool" failed - - - "exit $status"
    return
  fi
  size=$(stat -c %s "$output")
  before=$(stat -c %s "$original")
  row "$name" "$tool" "$size" "$(awk -v a="$size" -v b="$before" 'BEGIN { printf "%.1f%%", 100 * a / b }')" \
    "$seconds" "$(awk -v k="$kib" 'BEGIN { printf "%.1f", k / 1024 }')" "$(quality "$original" "$output" "$kind")"
}

count=0
for input in "${inputs[@]}"; do
  count=$((count + 1))
  name=$(basename "$input")
  case ${name##*.} in pdf) kind=pdf ;; docx | pptx) kind=office ;; *) kind=image ;; esac
  row "$name" original "$(stat -c %s "$input")" 100% - - -
  out=$work/out/$count
  mkdir -p "$out"
  if [ -n "$trimora" ]; then
    measure trimora "$input" "$kind" "$out/trimora" "$trimora" --output-dir "$out/trimora" "$input"
  else
    row "$name" trimora "not built" - - - -
  fi
  if [ "$kind" = pdf ]; then
    measure qpdf "$input" pdf "$out/qpdf.pdf" qpdf --optimize-images "$input" "$out/qpdf.pdf"
    measure gs-ebook "$input" pdf "$out/gs.pdf" gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite \
      -dPDFSETTINGS=/ebook -sOutputFile="$out/gs.pdf" "$input"
  else
    row "$name" qpdf n/a - - - -
    row "$name" gs-ebook n/a - - - -
  fi
done

echo
{
  printf 'file\ttool\tbytes\tof original\twall s\tpeak MiB\tPSNR dB (50 dpi pages)\n'
  cat "$rows"
} | column -t -s $'\t'
echo
echo "PSNR: mean over the pages rendered at 50 dpi (the image itself for JPEG and PNG); identical"
echo "pages (inf) are left out of the mean and counted as \"+N inf\"; \"inf\" alone: every page identical."
sha256sum --quiet -c "$work/inputs.sha256" || echo "warning: an input file changed during the run"
