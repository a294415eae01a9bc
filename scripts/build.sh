#!/usr/bin/env bash
# Configures and builds one tree from its preset: scripts/build.sh PRESET [extra cmake arguments...]
# (release -> build/, sanitize -> build-sanitize/, tsan -> build-tsan/; see CMakePresets.json).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=$1
shift
cd "$root"
cmake --preset "$preset" "$@" >/dev/null
cmake --build --preset "$preset" --parallel "$(nproc)"
