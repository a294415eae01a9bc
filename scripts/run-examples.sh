#!/usr/bin/env bash
# The main job. Slimming is not built yet: this builds the engine library and runs the
# foundation's tests, which exercise it on files made at test time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-deps.sh
scripts/build.sh build
ctest --test-dir build --output-on-failure --parallel "$(nproc)" -L unit
echo
echo "Built: build/engine/libPdfTrimoraCore.so"
echo "Slimming of documents is not built yet; see README.md."
