#!/usr/bin/env bash
# Probing many files: one encoder start per file against several files per start
# (Ffmpeg_ProbeMany, up to 32 inputs a start), both on one thread, alternated, medians.
# Prints the time per file of each and the ratio chunked / one per file.
# Run from anywhere:  bash bench/probe_chunks.sh [ROUNDS] [FILES]
set -euo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${1:-5}
COUNT=${2:-200}
BUILD=${BUILD:-build-bench}
FFMPEG=${FFMPEG:-$(command -v ffmpeg)}

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFLENMARK_GUI=OFF \
  -DFLENMARK_TESTS=OFF -DFLENMARK_BENCH=ON >/dev/null
cmake --build "$BUILD" --target bench_probe >/dev/null
PROG="$BUILD/bin/bench_probe"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# Five kinds of short file, copied under different names.
"$FFMPEG" -v error -f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -f lavfi \
  -i sine=sample_rate=44100:duration=1 -c:v libx264 -c:a aac -shortest "$WORK/k0.mp4"
"$FFMPEG" -v error -f lavfi -i sine=sample_rate=44100:duration=1.5 "$WORK/k1.wav"
"$FFMPEG" -v error -f lavfi -i sine=sample_rate=44100:duration=1 -c:a libmp3lame "$WORK/k2.mp3"
"$FFMPEG" -v error -f lavfi -i testsrc=size=160x120:rate=15:duration=1 -c:v libvpx "$WORK/k3.webm"
"$FFMPEG" -v error -f lavfi -i testsrc=size=160x120:rate=25:duration=1 -c:v mpeg4 "$WORK/k4.avi"
FILES=()
for i in $(seq 0 $((COUNT - 1))); do
  k=$((i % 5))
  src=$(ls "$WORK"/k$k.*)
  dst="$WORK/clip $i.${src##*.}"
  cp "$src" "$dst"
  FILES+=("$dst")
done

run() {
  "$PROG" --ffmpeg "$FFMPEG" "$@" "${FILES[@]}" | sed -n 's/.*failed=0 total_ns=\([0-9]*\).*/\1/p'
}

# Warm the caches, then alternate the two so that machine load hits both alike.
run >/dev/null
run --chunked >/dev/null
single=()
chunked=()
for r in $(seq 1 "$ROUNDS"); do
  t=$(run)
  [ -n "$t" ] || { echo "one probe per file failed" >&2; exit 1; }
  single+=("$t")
  t=$(run --chunked)
  [ -n "$t" ] || { echo "chunked probe failed" >&2; exit 1; }
  chunked+=("$t")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ms=$(median "${single[@]}")
mc=$(median "${chunked[@]}")
LC_ALL=C awk -v s="$ms" -v c="$mc" -v n=${#FILES[@]} -v r="$ROUNDS" 'BEGIN {
  printf "%d files, %d rounds (medians)\n", n, r
  printf "one start per file: %.2f ms per file\n", s / n / 1e6
  printf "chunked:            %.2f ms per file\n", c / n / 1e6
  printf "ratio chunked / one per file: %.3f\n", c / s
}'
