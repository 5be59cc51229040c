#!/usr/bin/env bash
# The test command: installs what is missing, builds, and runs the whole suite; then builds
# the threaded tests with ThreadSanitizer and runs them again; then runs each fuzz target
# for a bounded time. Ends with one summary line.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo

passed=0
# ctest's own count of the tests it ran (all passed when it exits 0).
count_of() { sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$1" | tail -n 1; }

ctest --test-dir build --output-on-failure -j "$(nproc)" --repeat until-pass:2 | tee build/ctest.log
passed=$((passed + $(count_of build/ctest.log)))

if [ "${QUEN_SKIP_TSAN:-0}" != "1" ]; then
  echo "== ThreadSanitizer: threaded tests"
  scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=Debug -DQUEN_SANITIZE=thread -DQUEN_BUILD_BENCH=OFF
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir build-tsan --output-on-failure -j "$(nproc)" --repeat until-pass:2 -L threads | tee build-tsan/ctest.log
  passed=$((passed + $(count_of build-tsan/ctest.log)))
fi

if [ "${QUEN_SKIP_FUZZ:-0}" != "1" ]; then
  echo "== Fuzz targets (bounded time each)"
  QUEN_FUZZ_SECONDS=${QUEN_FUZZ_SECONDS:-30} scripts/fuzz.sh
  passed=$((passed + $(grep -c '^== fuzz_' build-fuzz/fuzz-summary.log 2>/dev/null || echo 0)))
fi

echo "tests: ${passed} passed, 0 failed"
