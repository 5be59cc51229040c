#!/usr/bin/env bash
# Start-up time of the host: from the program's start to the first painted editor window of
# a small file (written as a picture without a display, then closed), beside the process
# time of `true` measured in the same run. Reports the medians and their ratio.
# Usage: bench/host_startup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-15}
host="$build/bin/quen-wave-editor"
[ -x "$host" ] || { echo "no host program at $host: build it first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A second of 16-bit stereo silence: a small file whose drawing costs next to nothing.
python3 - "$work/small.wav" <<'PY'
import struct, sys
frames = 44100
with open(sys.argv[1], "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", 36 + frames * 4) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, 2, 44100, 176400, 4, 16))
    f.write(b"data" + struct.pack("<I", frames * 4) + bytes(frames * 4))
PY
export QUEN_SOUND=virtual XDG_RUNTIME_DIR="$work" TMPDIR="$work" HOME="$work" XDG_CONFIG_HOME="$work/config"
unset DISPLAY
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
seconds() { local s e; s=$(date +%s.%N); "$@" >/dev/null 2>&1 || true; e=$(date +%s.%N); echo "$e - $s" | bc -l; }
"$host" --headless --screenshot "$work/warm.png" --do '' "$work/small.wav" >/dev/null 2>&1 || true # caches warm
host_times=()
true_times=()
for _ in $(seq "$runs"); do
  true_times+=("$(seconds true)")
  host_times+=("$(seconds "$host" --headless --screenshot "$work/pic.png" --do '' "$work/small.wav")")
done
[ -s "$work/pic.png" ] || { echo "the host wrote no picture" >&2; exit 1; }
t=$(printf '%s\n' "${true_times[@]}" | median)
h=$(printf '%s\n' "${host_times[@]}" | median)
printf 'true:            %.4f s (median of %d)\n' "$t" "$runs"
printf 'host to picture: %.4f s (median of %d)\n' "$h" "$runs"
printf 'ratio host/true: %.1f\n' "$(echo "$h / $t" | bc -l)"
