#!/usr/bin/env bash
# Prints the path of the trimora command built in a tree: scripts/find-trimora.sh [BUILD_DIR]
# (default build), or $TRIMORA when that names a program. Exits with 1, printing nothing, when
# there is none.
set -euo pipefail
if [ -n "${TRIMORA:-}" ] && [ -f "$TRIMORA" ] && [ -x "$TRIMORA" ]; then
  echo "$TRIMORA"
  exit 0
fi
root=$(cd "$(dirname "$0")/.." && pwd)
tree=${1:-build}
case $tree in /*) ;; *) tree=$root/$tree ;; esac
for candidate in "$tree/tools/trimora/trimora" "$tree/tools/trimora"; do
  if [ -f "$candidate" ] && [ -x "$candidate" ]; then
    echo "$candidate"
    exit 0
  fi
done
found=$(find "$tree" -name trimora -type f -perm -u+x 2>/dev/null | head -n 1)
[ -n "$found" ] || exit 1
echo "$found"
