#!/usr/bin/env bash
# The fuzz command: builds the libFuzzer targets with clang (ASan + UBSan) in a build
# folder of their own and runs each for a bounded time from the seed corpus checked in
# under tests/editor/*/fuzz/corpus/. Exits non-zero on any crash, leak, timeout or
# sanitizer report.
#   QUEN_FUZZ_SECONDS   run time per target (default 60)
#   QUEN_FUZZ_BUILD     build folder (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${QUEN_FUZZ_SECONDS:-60}
build_dir=${QUEN_FUZZ_BUILD:-build-fuzz}

scripts/install-deps.sh
cmake -S . -B "$build_dir" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
  -DQUEN_SANITIZE=address -DQUEN_FUZZ=ON -DQUEN_BUILD_BENCH=OFF >/dev/null

# target:seed folder (checked-in seeds, or ones a build target generates)
audio_seeds=tests/editor/audio/fuzz/corpus
targets=(
  fuzz_store_load:$audio_seeds/store_load
  fuzz_peak_probe:$audio_seeds/peak_probe
  fuzz_wave_image:$audio_seeds/wave_image
  fuzz_edit_state_load:$audio_seeds/edit_state_load
  fuzz_preset_file:tests/editor/processing/fuzz/corpus/preset_file
  fuzz_wav_input:$build_dir/tests/components/filemgr/fuzz/corpus/wav_input
)
names=(fuzz_wav_input_corpus)
for entry in "${targets[@]}"; do names+=("${entry%%:*}"); done
cmake --build "$build_dir" -j "$(nproc)" --target "${names[@]}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
status=0
: > "$build_dir/fuzz-summary.log"
for entry in "${targets[@]}"; do
  target=${entry%%:*}
  seeds=${entry#*:}
  # New inputs go to a corpus in the build folder; the checked-in seeds stay as they are.
  corpus=$build_dir/fuzz-corpus/$target
  artifacts=$build_dir/fuzz-artifacts/$target/
  mkdir -p "$corpus" "$artifacts"
  # Whole audio files need room; the store and peak headers do not.
  max_len=4096
  [ "$target" = fuzz_wav_input ] && max_len=65536
  echo "== $target: ${seconds}s" | tee -a "$build_dir/fuzz-summary.log"
  if ! "$build_dir/bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" "$seeds"; then
    echo "FAILED: $target (inputs in $artifacts)"
    status=1
  fi
done
exit $status
