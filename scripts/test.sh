#!/usr/bin/env bash
# Checks the format, builds everything without a warning and runs every check: unit, component
# and end-to-end tests, the real-host scan, the AddressSanitizer/UndefinedBehaviorSanitizer and
# ThreadSanitizer builds, and the fuzzers.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="$(nproc)"
[ "$jobs" -gt 8 ] && jobs=8

echo "== format"
scripts/format-check.sh

echo "== build (a warning in the project's code fails it) and tests"
BUILD_DIR="$root/build" scripts/build.sh -DQ3_WARNINGS_AS_ERRORS=ON
ctest --test-dir "$root/build" --output-on-failure -j"$jobs"

echo "== real host: Ardour's VST3 scanner"
scripts/ardour-scan-check.sh "$root/build/Quelvarin3.vst3"

echo "== real host: the editor in Ardour's GUI (Xvfb, openbox, dummy backend)"
scripts/ardour-gui-check.sh "$root/build/Quelvarin3.vst3" "$root/build/ardour-gui-check"
# The framework's own view in Ardour, through the test plug-in with a small editor.
Q3_BIN_DIR="$root/build/bin" scripts/ardour-gui-check.sh \
  "$root/build/tests/e2e/EditorProbe.vst3" "$root/build/ardour-gui-check-probe"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
BUILD_DIR="$root/build-asan" scripts/build.sh -DQ3_SANITIZE=address,undefined -DQ3_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j"$jobs"

echo "== ThreadSanitizer: the tests of the audio and main threads"
BUILD_DIR="$root/build-tsan" scripts/build.sh -DQ3_SANITIZE=thread -DQ3_BUILD_BENCH=OFF
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir "$root/build-tsan" -L thread --output-on-failure -j"$jobs"

if [ -x scripts/fuzz.sh ]; then
  echo "== fuzzers"
  scripts/fuzz.sh
fi
echo "== all checks passed"
