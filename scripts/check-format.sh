#!/usr/bin/env bash
# Checks that every C++ file of the repository is laid out as .clang-format says; with --fix,
# rewrites the files that are not. Exits 77 (a skipped test) when clang-format is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

formatter=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$formatter" ]; then
  echo "clang-format is not installed" >&2
  exit 77
fi

mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  "$formatter" -i --style=file "${files[@]}"
  exit 0
fi
"$formatter" --dry-run --Werror --style=file "${files[@]}"
