#!/usr/bin/env bash
# The main job: installs what is missing, builds the release tree, runs the unit tests, generates
# the example documents into build/examples and slims them with trimora into
# build/examples-trimmed, then packs them into build/examples.zip and slims that archive too,
# printing trimora's reports and a summary of the sizes. The originals are never changed. Exits with trimora's status (0 when every file was slimmed or left as it was).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-deps.sh
scripts/build.sh release
ctest --test-dir build --output-on-failure --parallel "$(nproc)" -L unit

# The engine's load and save path on its own: a generated PDF rewritten with pdf-rewrite.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/tools/make-many-objects 1000 "$work/example.pdf"
build/tools/pdf-rewrite "$work/example.pdf" "$work/example-rewritten.pdf"
cmp -s "$work/example.pdf" "$work/example-rewritten.pdf" && echo "The unchanged example came out byte for byte."

examples=build/examples
trimmed=build/examples-trimmed
rm -rf "$examples" "$trimmed"
build/tools/make_examples/make-examples "$examples"

trimora=$(scripts/find-trimora.sh build) || {
  echo
  echo "Examples generated in $examples; the trimora command is not built in this tree, so nothing was slimmed."
  exit 0
}

echo
echo "trimora --output-dir $trimmed $examples/*"
status=0
"$trimora" --output-dir "$trimmed" "$examples"/* || status=$?

# Sizes before and after. A result may carry another extension than its original (an image
# re-encoded into another format), so it is found by the original's stem.
saved() { awk -v b="$1" -v a="$2" 'BEGIN { printf "%.1f%%", 100 * (b - a) / b }'; }
echo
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
archive=build/examples.zip
rm -f "$archive"
build/tools/trimora-archive pack "$examples" "$archive" >/dev/null
echo
echo "trimora --output-dir $trimmed $archive"
"$trimora" --output-dir "$trimmed" "$archive" || status=$?
if [ -f "$trimmed/examples.zip" ]; then
  before=$(stat -c %s "$archive")
  after=$(stat -c %s "$trimmed/examples.zip")
  printf '%-16s %12d %12d %8s\n' examples.zip "$before" "$after" "$(saved "$before" "$after")"
fi
echo
echo "Originals in $examples and $archive (unchanged), results in $trimmed."
exit "$status"
