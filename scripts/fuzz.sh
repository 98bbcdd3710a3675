#!/usr/bin/env bash
# Fuzzes every reader of outside input: builds the libFuzzer targets with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer and runs each for a bounded time, starting
# from its committed corpus in tests/fuzz/corpus/<target>/.
#   scripts/fuzz.sh [SECONDS per target, default 60] [TARGET...]
# The build goes to $FUZZ_BUILD_DIR (default build-fuzz). A crash stops the run; its input is
# left in $FUZZ_BUILD_DIR/fuzz-artifacts/. Once fixed, copy it into the target's corpus.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="$(nproc)"
[ "$jobs" -gt 8 ] && jobs=8
seconds="${1:-60}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_state_xml fuzz_set_state fuzz_preset_file fuzz_ini fuzz_xml_nesting fuzz_version_reply)
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQ3_SANITIZE=address,undefined -DQ3_BUILD_BENCH=OFF \
  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -fno-sanitize-recover=undefined" \
  "-DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -fno-sanitize-recover=undefined" >/dev/null
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

mkdir -p "$build/fuzz-artifacts"
for target in "${targets[@]}"; do
  seeds="$root/tests/fuzz/corpus/$target"
  work="$build/fuzz-corpus/$target"  # new inputs go here, never into the committed corpus
  mkdir -p "$work"
  echo "fuzz.sh: $target for ${seconds}s"
  if ! "$build/bin/$target" -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$target-" "$work" "$seeds"; then
    echo "fuzz.sh: $target failed; the input is in $build/fuzz-artifacts/" >&2
    exit 1
  fi
done
echo "fuzz.sh: no failures in ${targets[*]}"
