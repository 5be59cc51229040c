#!/usr/bin/env bash
# The test command: installs what is missing, builds, and runs the whole suite; then builds
# the threaded tests with ThreadSanitizer and runs them again.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build --output-on-failure -j "$(nproc)"

if [ "${QUEN_SKIP_TSAN:-0}" != "1" ]; then
  echo "== ThreadSanitizer: threaded tests"
  scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=Debug -DQUEN_SANITIZE=thread -DQUEN_BUILD_BENCH=OFF
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir build-tsan --output-on-failure -j "$(nproc)" -L threads
fi

if [ "${QUEN_SKIP_FUZZ:-0}" != "1" ]; then
  echo "== Fuzz targets (bounded time each)"
  QUEN_FUZZ_SECONDS=${QUEN_FUZZ_SECONDS:-30} scripts/fuzz.sh
fi
