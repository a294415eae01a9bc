#!/usr/bin/env bash
# Builds and starts the desktop program: scripts/run-desktop.sh [FILE-OR-FOLDER...]. The files and
# folders given are added to its work list. It needs a display; where there is none, run it on a
# virtual one: xvfb-run -a scripts/run-desktop.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
# Built from the source folder; the program starts in the caller's, so relative names keep working.
(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release --target PdfTrimora --parallel "$(nproc)")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: run it as  xvfb-run -a $0 $*" >&2
  exit 2
fi
exec "$root/build/app/wx/PdfTrimora" "$@"
