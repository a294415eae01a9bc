#!/usr/bin/env bash
# The main job. Slimming is not built yet: this builds the engine library, runs its unit tests
# (which exercise it on files made at test time) and rewrites a generated PDF with pdf-rewrite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-deps.sh
scripts/build.sh build
ctest --test-dir build --output-on-failure --parallel "$(nproc)" -L unit
example=$(mktemp -d)
trap 'rm -rf "$example"' EXIT
build/tools/make-many-objects 1000 "$example/example.pdf"
build/tools/pdf-rewrite "$example/example.pdf" "$example/example-rewritten.pdf"
cmp -s "$example/example.pdf" "$example/example-rewritten.pdf" && echo "The unchanged example came out byte for byte."
echo
echo "Built: build/engine/libPdfTrimoraCore.so, build/tools/pdf-rewrite"
echo "Slimming of documents is not built yet; see README.md."
