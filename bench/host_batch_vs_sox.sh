#!/usr/bin/env bash
# Batch editing with the host beside sox: a gain (Amplify preset 2, -3 dB) and FLAC encoding over one-minute WAV files,
# two files at a time in both. Reports the wall times and their ratio (host / sox).
# Usage: bench/host_batch_vs_sox.sh [BUILD_DIR] [FILES]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
count=${2:-20}
host="$build/bin/quen-wave-editor"
[ -x "$host" ] || { echo "no host program at $host: build it first" >&2; exit 2; }
command -v sox >/dev/null || { echo "sox is not installed" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/host" "$work/sox"
# One-minute 16-bit stereo files of a tone with a little noise, each its own.
for i in $(seq "$count"); do
  sox -n -r 44100 -c 2 -b 16 "$work/in/take$i.wav" synth 60 sine $((200 + i * 10)) vol 0.3 : synth 60 whitenoise vol 0.02 2>/dev/null ||
    sox -n -r 44100 -c 2 -b 16 "$work/in/take$i.wav" synth 60 sine $((200 + i * 10)) vol 0.3
done
export QUEN_SOUND=virtual XDG_RUNTIME_DIR="$work" TMPDIR="$work" HOME="$work" XDG_CONFIG_HOME="$work/config"
unset DISPLAY
now() { date +%s.%N; }

start=$(now)
(cd "$work/host" && "$host" --jobs 2 --do 'select-all; effect Amplify 2; save-as {name}.flac' "$work"/in/*.wav >/dev/null)
host_time=$(echo "$(now) - $start" | bc -l)

start=$(now)
printf '%s\n' "$work"/in/*.wav | xargs -P 2 -I{} sh -c 'sox "$1" "$2/$(basename "$1" .wav).flac" vol -3dB' _ {} "$work/sox"
sox_time=$(echo "$(now) - $start" | bc -l)

[ "$(ls "$work/host" | grep -c '\.flac$')" -eq "$count" ] || { echo "the host did not write every file" >&2; exit 1; }
printf 'host --jobs 2: %.2f s for %d one-minute files\n' "$host_time" "$count"
printf 'sox, two at a time: %.2f s\n' "$sox_time"
printf 'ratio host/sox: %.2f\n' "$(echo "$host_time / $sox_time" | bc -l)"
