#!/usr/bin/env bash
# check_sound.sh FILE: the end-of-batch chime is a WAV file the real encoder reads as 16-bit
# PCM, about one second long, decodes without a complaint, and is neither silent nor clipped.
# Exit 77 (skipped) when ffmpeg/ffprobe are not installed.
set -euo pipefail
file=$1
for tool in ffprobe ffmpeg; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
done
[ -f "$file" ] || { echo "missing: $file"; exit 1; }

fail() {
  echo "$file: $*"
  exit 1
}
info=$(ffprobe -v error -select_streams a:0 -show_entries format=format_name:stream=codec_name,duration \
  -of default=noprint_wrappers=1 "$file" 2>&1) || fail "ffprobe cannot read it: $info"
grep -qx 'format_name=wav' <<<"$info" || fail "not read as WAV: $info"
grep -qx 'codec_name=pcm_s16le' <<<"$info" || fail "not 16-bit PCM: $info"
duration=$(sed -n 's/^duration=//p' <<<"$info")
awk -v d="$duration" 'BEGIN { exit !(d >= 0.5 && d <= 2.0) }' || fail "lasts $duration s"

errors=$(ffmpeg -nostdin -v error -i "$file" -f null - 2>&1)
[ -z "$errors" ] || fail "decoding complains: $errors"
peak=$(ffmpeg -nostdin -hide_banner -nostats -i "$file" -af volumedetect -f null - 2>&1 |
  sed -n 's/.*max_volume: \(-\{0,1\}[0-9.]*\) dB.*/\1/p')
awk -v p="$peak" 'BEGIN { exit !(p != "" && p > -20 && p < -0.5) }' ||
  fail "peak level $peak dB: silent or clipped"
echo "$file: pcm_s16le, $duration s, peak $peak dB"
