#!/usr/bin/env bash
# Screenshots of the main window in use, taken from real runs under Xvfb at 96 and 192 DPI:
# the idle window with its picture, a list of files, a running batch with the progress panel and
# the finished batch with the balloon. Needs xvfb-run, xdotool, ImageMagick's import and ffmpeg.
#   scripts/screenshots.sh [BUILD_DIR] [OUT_DIR]     (default: build, BUILD_DIR/screenshots)
set -euo pipefail

if [ "${1:-}" = "--inside" ]; then
  # shellcheck source=lib/x_window.sh
  source "$(dirname "$0")/lib/x_window.sh"
  ROOT=$2 OUT=$3 SUFFIX=$4
  shift 4
  : >"$ROOT/trace"
  wait_trace() {
    local pattern=$1 i
    for ((i = 0; i < 1800; i++)); do
      grep -q -- "$pattern" "$ROOT/trace" && return 0
      sleep 0.1
    done
    echo "screenshots: no '$pattern' in the trace" >&2
    cat "$ROOT/log" >&2
    return 1
  }
  shoot() {
    sleep 0.7
    import -window "$WIN" "$OUT/$1-$SUFFIX.png"
    echo "  $OUT/$1-$SUFFIX.png"
  }
  "$ROOT/App/Flenmark/flenmark" >"$ROOT/log" 2>&1 &
  PID=$!
  WIN=$(find_window 'Flenmark 2015 - Portable')
  wait_trace '^mode 2 rows 0$'
  shoot 1-idle
  kill "$PID"
  wait "$PID" 2>/dev/null || true
  : >"$ROOT/trace"

  "$ROOT/App/Flenmark/flenmark" "$@" >"$ROOT/log" 2>&1 &
  PID=$!
  WIN=$(find_window 'Flenmark 2015 - Portable')
  wait_trace "^mode 2 rows $#\$"
  xdotool windowfocus --sync "$WIN"
  # The second row selected, as a user looking at a file would leave it: Tab to the list
  # (the trace says where the focus is), then the keys.
  for ((i = 0; i < 20; i++)); do
    [ "$(grep '^focus ' "$ROOT/trace" | tail -1)" = "focus lstFiles" ] && break
    xdotool key --clearmodifiers Tab
    sleep 0.2
  done
  xdotool key --clearmodifiers Home Down
  shoot 2-list
  xdotool key --clearmodifiers F9
  DLG=$(find_window 'Convert Files To\.\.\.')
  xdotool windowfocus --sync "$DLG"
  xdotool key --clearmodifiers Return
  wait_trace '^mode 1 '
  sleep 4
  WIN=$(find_window '\([0-9]*%\) Flenmark')
  shoot 3-running
  wait_trace '^balloon '
  WIN=$(find_window 'Flenmark 2015 - Portable')
  shoot 4-finished
  xdotool windowfocus --sync "$WIN"
  xdotool key --clearmodifiers alt+x
  wait "$PID" || true
  exit 0
fi

BUILD=${1:-build}
OUT=$(realpath -m "${2:-$BUILD/screenshots}")
for tool in xvfb-run xdotool import ffmpeg; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing" >&2; exit 1; }
done
mkdir -p "$OUT"
ROOT=$(mktemp -d /tmp/flenmark-shots.XXXXXX)
trap 'rm -rf "$ROOT"' EXIT
mkdir -p "$ROOT/App/Flenmark" "$ROOT/Data" "$ROOT/Videos" "$ROOT/Converted" "$ROOT/home"
cp "$BUILD/bin/flenmark" "$ROOT/App/Flenmark/flenmark"

# A few clips of different kinds; the first is long enough to catch the batch running.
clip() {  # name seconds size video(0/1) audio(0/1)
  local args=()
  [ "$4" = 1 ] && args+=(-f lavfi -i "testsrc2=size=$3:rate=25:duration=$2")
  [ "$5" = 1 ] && args+=(-f lavfi -i "sine=frequency=330:sample_rate=44100:duration=$2")
  local codecs=()
  [ "$4" = 1 ] && codecs+=(-c:v libx264 -preset ultrafast -pix_fmt yuv420p)
  ffmpeg -hide_banner -loglevel error -y "${args[@]}" "${codecs[@]}" -ac 2 "$ROOT/Videos/$1"
}
clip "Holiday in Lisbon.mkv" 95 960x540 1 1
clip "Interview - part 1.mp4" 42 640x360 1 1
clip "Birthday song.flac" 64 - 0 1
clip "Drone flight over the bay.mp4" 31 640x360 1 0
clip "Podcast episode 12.mp3" 38 - 0 1

printf '%s\r\n%s\n' '<!-- Flenmark: Configuration File -->' "<Config>
  <Settings>
    <CreatedBy type=\"str\"> Flenmark 2015</CreatedBy>
    <LastOutputFolder type=\"str\">$ROOT/Converted/</LastOutputFolder>
    <LastProfileId type=\"int\">0</LastProfileId>
    <AutoExplore type=\"bool\">0</AutoExplore>
    <PlaySound type=\"bool\">0</PlaySound>
    <KeepList type=\"bool\">0</KeepList>
  </Settings>
</Config>" >"$ROOT/Data/config.xml"
cp "$ROOT/Data/config.xml" "$ROOT/config.start"

export HOME="$ROOT/home" XDG_CONFIG_HOME="$ROOT/home/.config" FLENMARK_TRACE="$ROOT/trace"
FILES=("$ROOT/Videos/Holiday in Lisbon.mkv" "$ROOT/Videos/Interview - part 1.mp4"
  "$ROOT/Videos/Birthday song.flac" "$ROOT/Videos/Drone flight over the bay.mp4"
  "$ROOT/Videos/Podcast episode 12.mp3")
echo "96 DPI:"
xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" bash "$0" --inside "$ROOT" "$OUT" 96dpi "${FILES[@]}"
cp "$ROOT/config.start" "$ROOT/Data/config.xml"
rm -f "$ROOT/Converted/"*
echo "192 DPI:"
QT_SCALE_FACTOR=2 xvfb-run -a -s "-screen 0 2560x1600x24 -dpi 192" \
  bash "$0" --inside "$ROOT" "$OUT" 192dpi "${FILES[@]}"
