#!/usr/bin/env bash
# Fault-injection campaign: trimora killed, signalled, out of room, raced by a second run and a
# stale sweep, and given files saved while it slims them (also with their date put back, and
# during the final rename), in the three naming modes; every run is checked for lost originals,
# incomplete results or ones that lost entries or pages, leftovers and a consistent exit status.
# Builds nothing; mounts small tmpfs file systems, so it runs as root.
#   bench/fault-injection.sh [BUILD_DIR] [--kills N] [--signals N] [--disks N] [--concurrent N]
#                            [--stale N] [--rewrites N] [--dated-saves N] [--rename-holds N]
#                            [--seed N]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=build
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then build=$1; shift; fi
case $build in /*) ;; *) build=$root/$build ;; esac

for tool in "$build/tools/trimora" "$build/tools/make_examples/make-examples"; do
  [ -x "$tool" ] || { echo "missing $tool: build the tree first" >&2; exit 2; }
done
for tool in python3 cc unzip qpdf identify convert unshare mount; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 2; }
done
[ "$(id -u)" = 0 ] || { echo "run as root: the full-disk runs mount tmpfs file systems" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/fault-injection.XXXXXX")
cleanup() {
  # The campaign unmounts its own file systems; this catches any an interruption left.
  for disk in "$work"/disk*; do
    mountpoint -q "$disk" 2>/dev/null && umount "$disk"
  done
  if [ "$status" = 0 ]; then rm -rf "$work"; else echo "runs with a fault are kept in $work" >&2; fi
}
status=2
trap cleanup EXIT
cc -shared -fPIC -O2 -o "$work/clock_ahead.so" "$root/bench/clock_ahead.c" -ldl
cc -shared -fPIC -O2 -o "$work/rename_hold.so" "$root/bench/rename_hold.c" -ldl
python3 "$root/bench/fault_injection.py" "$build" "$work" --clock-ahead "$work/clock_ahead.so" \
  --rename-hold "$work/rename_hold.so" "$@" && status=0 || status=$?
exit "$status"
