#!/usr/bin/env bash
# Installs what is missing, builds the release and the sanitizer trees, and runs every test in both.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-deps.sh

jobs=$(nproc)

echo "== build (release)"
scripts/build.sh build
echo "== tests (release)"
ctest --test-dir build --output-on-failure --parallel "$jobs" --timeout 600

echo "== build (address and undefined-behaviour sanitizers)"
scripts/build.sh build-sanitize -DTRIMORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
echo "== tests (sanitizers)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure --parallel "$jobs" --timeout 900

# Threads: only the slimming tests' program (and the engine library it links) is built under
# ThreadSanitizer, and only the queue and item tests run, to keep the time down.
echo "== build (thread sanitizer: slimming tests)"
cmake -S "$root" -B build-tsan -G Ninja -DTRIMORA_SANITIZE_THREAD=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
ninja -C build-tsan slimming_tests
echo "== tests (thread sanitizer: queue and items)"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  build-tsan/tests/slimming_tests --gtest_filter='Queue*:*Item*'
