#!/usr/bin/env bash
# The main job: installs what is missing, builds the release tree, runs the unit tests, then
# (scripts/slim-examples.sh) generates the example documents into build/examples and slims them with
# trimora into build/examples-trimmed, packs them into build/examples.zip and slims that archive too,
# printing trimora's reports and a summary of the sizes. The originals are never changed. Exits with
# trimora's status (0 when every file was slimmed or left as it was).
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

scripts/slim-examples.sh build
