#!/usr/bin/env bash
# The newer video formats against the H.264 MP4 format ("MPEG-4", id 0) on the same inputs, as
# flenmark-cli converts them (each format's own automatic bit rate and normal speed): the
# video stream's size, its SSIM against the input (ffmpeg -lavfi ssim) and the conversion's
# wall time, each as a ratio to H.264's in the same run. Inputs:
#   - real footage: the first SECONDS s of vtest.avi (768x576, 10 fps, a street seen from a
#     fixed camera) from Debian's opencv-doc package (scripts/install-deps.sh --bench installs it);
#   - the first SECONDS s of Megamind.avi from the same package (720x528, 23.98 fps, an animated
#     film's trailer with cuts and fast motion);
#   - the test clip the real-encoder tests use (testsrc2, 1280x720, 25 fps) with a sine tone.
# Both are first stored losslessly (FFV1), so every format starts from the same pictures and the
# SSIM reference is exact. Targets: each newer format at least 20 % smaller than H.264, SSIM
# within 0.003 of H.264's, in at most 2x its time for AV1 and VP9 and 3x for H.265.
#
#   bench/codecs/compare.sh [BUILD_DIR] [SECONDS] [REPS]
# REPS runs of each conversion (alternating formats); the fastest counts. The machine's load
# changes the times; the ratios are taken within one run.
set -euo pipefail
BUILD=${1:-build}
SECONDS_REAL=${2:-12}
REPS=${3:-1}
CLI="$(cd "$BUILD/bin" && pwd)/flenmark-cli"
[ -x "$CLI" ] || { echo "bench: $CLI is missing (build first)" >&2; exit 1; }
FOOTAGE=/usr/share/doc/opencv-doc/examples/data/vtest.avi
TRAILER=/usr/share/doc/opencv-doc/examples/data/Megamind.avi
if [ ! -f "$FOOTAGE" ] || ! command -v bc >/dev/null; then
  "$(dirname "$0")/../../scripts/install-deps.sh" --bench
fi
[ -f "$FOOTAGE" ] || { echo "bench: $FOOTAGE is missing (package opencv-doc)" >&2; exit 1; }
WORK=$(mktemp -d /tmp/flenmark-codecs.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
trap 'exit 130' INT TERM
CONFIG="$WORK/none.xml"
echo '<!-- Flenmark: Configuration File -->' >"$CONFIG"

FORMATS=(0 43 44 45 46)  # H.264 MP4 first: the baseline
declare -A TARGET_TIME=([43]=3 [44]=2 [45]=2 [46]=2)

ffmpeg -hide_banner -loglevel error -y -t "$SECONDS_REAL" -i "$FOOTAGE" -c:v ffv1 "$WORK/footage.mkv"
ffmpeg -hide_banner -loglevel error -y -t "$SECONDS_REAL" -i "$TRAILER" -an -c:v ffv1 "$WORK/trailer.mkv"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=4" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=4" -c:v ffv1 -c:a pcm_s16le \
  -ac 2 "$WORK/testclip.mkv"

now() { date +%s.%N; }

# Converts INPUT with format ID into OUT_DIR; prints the wall time in seconds.
convert() {
  local id=$1 input=$2 out=$3
  rm -rf "$out"
  local start end
  start=$(now)
  "$CLI" --config "$CONFIG" --format "id:$id" --jobs 1 --quiet -o "$out" "$input" >/dev/null
  end=$(now)
  echo "$end - $start" | bc -l
}

# Size of the video stream in bytes, as the encoder counts it when copying the file.
video_bytes() {
  ffmpeg -hide_banner -i "$1" -map 0:v -c copy -f null - 2>&1 |
    sed -n 's/.*video:\([0-9.]*\)\([kKMG]i\{0,1\}B\).*/\1 \2/p' | tail -1 |
    awk '{ m = ($2 ~ /^M/) ? 1048576 : 1024; printf "%d\n", $1 * m }'
}

ssim() {
  ffmpeg -hide_banner -i "$1" -i "$2" -lavfi "[0:v][1:v]ssim" -f null - 2>&1 |
    sed -n 's/.*All:\([0-9.]*\).*/\1/p' | tail -1
}

printf '%-14s %-9s %10s %6s %8s %8s %7s %6s  %s\n' \
  format input "video kB" size SSIM "dSSIM" "time s" time verdict
for input in footage trailer testclip; do
  declare -A T=() B=() S=()
  for rep in $(seq 1 "$REPS"); do
    for id in "${FORMATS[@]}"; do
      t=$(convert "$id" "$WORK/$input.mkv" "$WORK/out$id")
      if [ -z "${T[$id]:-}" ] || (($(echo "$t < ${T[$id]}" | bc -l))); then T[$id]=$t; fi
      file=$(ls "$WORK/out$id"/*)
      B[$id]=$(video_bytes "$file")
      S[$id]=$(ssim "$file" "$WORK/$input.mkv")
    done
  done
  for id in "${FORMATS[@]}"; do
    name=$("$CLI" --config "$CONFIG" --list-formats --json |
      python3 -c "import json,sys; print(next(f['name'] for f in json.load(sys.stdin) if f['id']==$id))")
    size_ratio=$(echo "${B[$id]} / ${B[0]}" | bc -l)
    dssim=$(echo "${S[$id]} - ${S[0]}" | bc -l)
    time_ratio=$(echo "${T[$id]} / ${T[0]}" | bc -l)
    verdict="baseline"
    if [ "$id" != 0 ]; then
      verdict="ok"
      (($(echo "$size_ratio > 0.8" | bc -l))) && verdict="size!"
      (($(echo "$dssim < -0.003" | bc -l))) && verdict="$verdict ssim!"
      (($(echo "$time_ratio > ${TARGET_TIME[$id]}" | bc -l))) && verdict="$verdict time!"
      verdict=${verdict#ok }
    fi
    printf '%-14s %-9s %10.0f %6.3f %8.5f %+8.5f %7.2f %6.2f  %s\n' "$name" "$input" \
      "$(echo "${B[$id]} / 1024" | bc -l)" "$size_ratio" "${S[$id]}" "$dssim" "${T[$id]}" \
      "$time_ratio" "$verdict"
  done
  unset T B S
done
