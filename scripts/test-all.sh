#!/usr/bin/env bash
# Installs what is missing, builds the release and the sanitizer trees, and runs every test in both.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-deps.sh

jobs=$(nproc)

echo "== build (release)"
scripts/build.sh release
echo "== tests (release)"
ctest --preset release --parallel "$jobs"

echo "== build (address and undefined-behaviour sanitizers)"
scripts/build.sh sanitize
echo "== tests (sanitizers)"
ctest --preset sanitize --parallel "$jobs"

# Threads: only the slimming tests' program and the mail add-in's two headless suites (and the
# engine library they link) are built under ThreadSanitizer, and of the first only the queue and item
# tests run, to keep the time down.
echo "== build (thread sanitizer: slimming and mail add-in tests)"
scripts/build.sh tsan
echo "== tests (thread sanitizer: queue, items and folders; the mail add-in and its dialog)"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
build-tsan/tests/slimming_tests --gtest_filter='Queue*:*Item*:*Folder*'
build-tsan/tests/mailaddin_tests
build-tsan/tests/mail_dialog_tests
