#!/usr/bin/env bash
# The fuzz command: builds the libFuzzer targets with clang (ASan + UBSan) in a build
# folder of their own and runs each for a bounded time from its seeds (checked in under
# tests/editor/audio/fuzz/corpus/, or made by a build target). Exits non-zero on any crash,
# leak, sanitizer report or input that runs longer than QUEN_FUZZ_TIMEOUT seconds (a hang
# is a finding); the inputs of findings are left in <build>/fuzz-artifacts/<target>/.
#   QUEN_FUZZ_SECONDS   run time per target (default 60; CI runs 30 s each, about 6 minutes
#                       for the ten targets)
#   QUEN_FUZZ_TIMEOUT   time limit per input in seconds (default 10)
#   QUEN_FUZZ_TARGETS   the targets to run, separated by blanks (default all)
#   QUEN_FUZZ_BUILD     build folder (default build-fuzz)
# A long run for an audit, for instance five minutes per target on the audio inputs:
#   QUEN_FUZZ_SECONDS=300 QUEN_FUZZ_TARGETS="fuzz_wav_input fuzz_pcm_input" scripts/fuzz.sh
# Each run's figures (executions, time) are in <build>/fuzz-summary.log; the corpus grows
# in <build>/fuzz-corpus/<target>/ from run to run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${QUEN_FUZZ_SECONDS:-60}
timeout=${QUEN_FUZZ_TIMEOUT:-10}
build_dir=${QUEN_FUZZ_BUILD:-build-fuzz}

scripts/install-deps.sh
cmake -S . -B "$build_dir" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
  -DQUEN_SANITIZE=address -DQUEN_FUZZ=ON -DQUEN_BUILD_BENCH=OFF >/dev/null

# target:seed folders (joined by ",") :maximum input length
audio_seeds=tests/editor/audio/fuzz/corpus
made=$build_dir/tests/components/filemgr/fuzz/corpus
# Inputs of findings, kept as regressions (the format byte first where the target has one).
kept=tests/components/filemgr/fuzz/regressions
targets=(
  fuzz_store_load:$audio_seeds/store_load:4096
  fuzz_peak_probe:$audio_seeds/peak_probe:4096
  fuzz_wave_image:$audio_seeds/wave_image:4096
  fuzz_edit_state_load:$audio_seeds/edit_state_load:4096
  fuzz_preset_file:tests/editor/processing/fuzz/corpus/preset_file:4096
  fuzz_clipboard_wav:$audio_seeds/wave_image,$made/wav_input:65536
  fuzz_wav_input:$made/wav_input:65536
  fuzz_pcm_input:$made/pcm_input,$kept/pcm_input:65536
  fuzz_flac_input:$made/flac_input:65536
  fuzz_ogg_input:$made/ogg_input,$kept/ogg_input:65536
  fuzz_mp3_input:$made/mp3_input:65536
)
if [ -n "${QUEN_FUZZ_TARGETS:-}" ]; then
  chosen=()
  for entry in "${targets[@]}"; do
    for name in $QUEN_FUZZ_TARGETS; do [ "${entry%%:*}" = "$name" ] && chosen+=("$entry"); done
  done
  targets=("${chosen[@]}")
fi
names=(fuzz_audio_corpus)
for entry in "${targets[@]}"; do names+=("${entry%%:*}"); done
cmake --build "$build_dir" -j "$(nproc)" --target "${names[@]}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
status=0
summary=$build_dir/fuzz-summary.log
: > "$summary"
for entry in "${targets[@]}"; do
  IFS=: read -r target seeds max_len <<< "$entry"
  # New inputs go to a corpus in the build folder; the seeds stay as they are.
  corpus=$build_dir/fuzz-corpus/$target
  artifacts=$build_dir/fuzz-artifacts/$target/
  log=$build_dir/fuzz-logs/$target.log
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  echo "== $target: ${seconds}s" | tee -a "$summary"
  if "$build_dir/bin/$target" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 \
      -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" ${seeds//,/ } > "$log" 2>&1; then
    grep -E "stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb" "$log" | tee -a "$summary"
  else
    tail -n 60 "$log"
    echo "FAILED: $target (inputs in $artifacts, log in $log)" | tee -a "$summary"
    status=1
  fi
done
exit $status
