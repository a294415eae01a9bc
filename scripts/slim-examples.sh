#!/usr/bin/env bash
# Generates the example documents and slims them with a built tree's trimora, printing trimora's
# reports and a summary of the sizes: scripts/slim-examples.sh [BUILD_DIR [WORK_DIR]] (both default
# to build). The examples go into WORK_DIR/examples, the results into WORK_DIR/examples-trimmed, the
# examples packed as one archive into WORK_DIR/examples.zip. With --summary only the summary is
# printed. Exits with trimora's status.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

summary_only=false
if [ "${1:-}" = --summary ]; then
  summary_only=true
  shift
fi
tree=${1:-build}
work=${2:-$tree}
# Reports go to descriptor 3: standard output, or nowhere with --summary.
exec 3>&1
$summary_only && exec 3>/dev/null
say() { echo "$@" >&3; }

examples=$work/examples
trimmed=$work/examples-trimmed
rm -rf "$examples" "$trimmed"
"$tree"/tools/make_examples/make-examples "$examples" >&3

trimora=$(scripts/find-trimora.sh "$tree") || {
  echo
  echo "Examples generated in $examples; the trimora command is not built in this tree, so nothing was slimmed."
  exit 0
}

say
say "trimora --output-dir $trimmed $examples/*"
status=0
"$trimora" --output-dir "$trimmed" "$examples"/* >&3 || status=$?

# Sizes before and after. A result may carry another extension than its original (an image
# re-encoded into another format), so it is found by the original's stem.
saved() { awk -v b="$1" -v a="$2" 'BEGIN { printf "%.1f%%", 100 * (b - a) / b }'; }
say
printf '%-16s %12s %12s %8s\n' file before after saved
total_before=0
total_after=0
for original in "$examples"/*; do
  name=${original##*/}
  before=$(stat -c %s "$original")
  result=$(find "$trimmed" -maxdepth 1 -type f -name "${name%.*}.*" 2>/dev/null | head -n 1)
  if [ -z "$result" ]; then
    printf '%-16s %12d %12s %8s\n' "$name" "$before" "-" "-"
    continue
  fi
  after=$(stat -c %s "$result")
  total_before=$((total_before + before))
  total_after=$((total_after + after))
  printf '%-16s %12d %12d %8s\n' "$name" "$before" "$after" "$(saved "$before" "$after")"
done
if [ "$total_before" -gt 0 ]; then
  printf '%-16s %12d %12d %8s\n' total "$total_before" "$total_after" "$(saved "$total_before" "$total_after")"
fi

# The same documents as one zip archive, packed with the engine's writer and slimmed as an
# archive: every file inside is slimmed and the archive packed again.
archive=$work/examples.zip
rm -f "$archive"
"$tree"/tools/trimora-archive pack "$examples" "$archive" >/dev/null
say
say "trimora --output-dir $trimmed $archive"
"$trimora" --output-dir "$trimmed" "$archive" >&3 || status=$?
if [ -f "$trimmed/examples.zip" ]; then
  before=$(stat -c %s "$archive")
  after=$(stat -c %s "$trimmed/examples.zip")
  printf '%-16s %12d %12d %8s\n' examples.zip "$before" "$after" "$(saved "$before" "$after")"
fi
say
say "Originals in $examples and $archive (unchanged), results in $trimmed."
exit "$status"
