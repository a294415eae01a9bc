#!/usr/bin/env bash
# Runs a desktop test program on a private X display, with a private home: settings, trash,
# profile and lock never touch the user's own, and runs never see each other's.
set -uo pipefail
work=$(mktemp -d "${TMPDIR:-/tmp}/trimora-gui-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/home "$work"/config "$work"/data "$work"/cache "$work"/runtime "$work"/tmp
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/tmp"
export GDK_BACKEND=x11 NO_AT_BRIDGE=1 LANG=C.UTF-8 LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
# Files and addresses the program opens are recorded, never handed to a real program.
PATH="$(cd "$(dirname "$0")" && pwd)/stand-ins:$PATH"
export PATH
# GTK's own caches are reported as leaks under AddressSanitizer; they are not ours.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
