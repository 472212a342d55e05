#!/usr/bin/env bash
# Screenshots of the keyboard focus on every kind of control of the main window and its
# dialogs, at 96 and 192 DPI, taken from real runs under Xvfb with a window manager and driven
# by keys alone: a split toolbar button, a toolbar button, the list, a bottom button, the
# shut-down box during a batch, the output dialog's themed button, the message dialog's button,
# a menu opened by a key, and the Hide This Panel button after the batch. Each picture is the
# active window cut out of the screen (import -window root). Needs xvfb-run, openbox, xdotool,
# xwininfo, ImageMagick and ffmpeg.
#   scripts/focus-screenshots.sh [BUILD_DIR] [OUT_DIR]   (default: build, BUILD_DIR/screenshots)
set -euo pipefail

if [ "${1:-}" = "--inside" ]; then
  # shellcheck source=lib/x_window.sh
  source "$(dirname "$0")/lib/x_window.sh"
  ROOT=$2 OUT=$3 SUFFIX=$4
  shift 4
  : >"$ROOT/trace"
  wait_trace() {
    local i
    for ((i = 0; i < 600; i++)); do
      grep -q -- "$1" "$ROOT/trace" && return 0
      sleep 0.1
    done
    echo "focus-screenshots: no '$1' in the trace" >&2
    cat "$ROOT/log" >&2
    return 1
  }
  key() {
    xdotool windowfocus --sync "$1"
    shift
    xdotool key --clearmodifiers --delay 80 "$@"
  }
  # The active window (with a menu: the screen around the main window) cut from the screen.
  shoot() {  # name [window]
    sleep 0.8
    local win=${2:-$(xdotool getactivewindow)} x y w h
    read -r x y w h < <(xwininfo -id "$win" | awk '/Absolute upper-left X/ { x = $4 }
      /Absolute upper-left Y/ { y = $4 } /Width:/ { w = $2 } /Height:/ { h = $2 }
      END { print x, y, w, h }')
    import -window root "$ROOT/screen.png"
    convert "$ROOT/screen.png" -crop "${w}x${h}+${x}+${y}" +repage "$OUT/focus-$1-$SUFFIX.png"
    echo "  $OUT/focus-$1-$SUFFIX.png"
  }
  # Tab until the trace says the focus is on NAME.
  focus_to() {  # window name
    local i
    for ((i = 0; i < 25; i++)); do
      [ "$(grep '^focus ' "$ROOT/trace" | tail -1 | cut -d' ' -f2-)" = "$2" ] && return 0
      key "$1" Tab
      sleep 0.2
    done
    echo "focus-screenshots: Tab never reached $2" >&2
    return 1
  }
  start_window_manager || { echo "focus-screenshots: openbox did not start" >&2; exit 1; }
  "$ROOT/App/Flenmark/flenmark" "$@" >"$ROOT/log" 2>&1 &
  PID=$!
  WIN=$(find_window 'Flenmark 2015 - Portable')
  wait_trace "^mode 2 rows $#\$"
  focus_to "$WIN" btnAdd_
  shoot toolbar-split
  focus_to "$WIN" btnConvert_
  shoot toolbar
  focus_to "$WIN" lstFiles
  key "$WIN" Home Down
  shoot list
  focus_to "$WIN" btnInputAdjust_
  shoot bottom
  key "$WIN" F10 Down
  shoot menu "$WIN"
  key "$WIN" Escape
  key "$WIN" F9
  DLG=$(find_window 'Convert Files To\.\.\.')
  focus_to "$DLG" btnStart
  shoot dialog
  key "$DLG" Return
  wait_trace '^mode 1 '
  key "$WIN" ctrl+p
  wait_trace '^paused$'
  focus_to "$WIN" chkShutDown
  shoot checkbox
  key "$WIN" Escape
  Q=$(find_window 'Question')
  shoot message "$Q"
  key "$Q" alt+y
  wait_trace '^batch ended$'
  focus_to "$WIN" btnHideProgress_
  shoot hide-panel
  kill "$PID" "$WM" 2>/dev/null || true
  wait "$PID" 2>/dev/null || true
  exit 0
fi

BUILD=${1:-build}
OUT=$(realpath -m "${2:-$BUILD/screenshots}")
for tool in xvfb-run xdotool xwininfo import convert openbox ffmpeg; do
  command -v "$tool" >/dev/null || { echo "focus-screenshots: $tool is missing" >&2; exit 1; }
done
mkdir -p "$OUT"
ROOT=$(mktemp -d /tmp/flenmark-focus.XXXXXX)
trap 'rm -rf "$ROOT"' EXIT
mkdir -p "$ROOT/App/Flenmark" "$ROOT/Data" "$ROOT/in" "$ROOT/out" "$ROOT/home"
cp "$BUILD/bin/flenmark" "$ROOT/App/Flenmark/flenmark"
# Long enough that the batch is still running when the keys arrive (it is paused meanwhile).
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:duration=300" -ac 2 \
  "$ROOT/in/Concert recording.wav"
cp "$ROOT/in/Concert recording.wav" "$ROOT/in/Interview.wav"
cp "$ROOT/in/Concert recording.wav" "$ROOT/in/Lecture.wav"
printf '%s\r\n%s\n' '<!-- Flenmark: Configuration File -->' "<Config>
  <Settings>
    <CreatedBy type=\"str\"> Flenmark 2015</CreatedBy>
    <LastOutputFolder type=\"str\">$ROOT/out/</LastOutputFolder>
    <LastProfileId type=\"int\">15</LastProfileId>
    <AutoExplore type=\"bool\">0</AutoExplore>
    <PlaySound type=\"bool\">0</PlaySound>
    <KeepList type=\"bool\">0</KeepList>
    <NotifyBatchEnd type=\"bool\">0</NotifyBatchEnd>
    <ConvertJobs type=\"int\">1</ConvertJobs>
  </Settings>
</Config>" >"$ROOT/Data/config.start"
export HOME="$ROOT/home" XDG_CONFIG_HOME="$ROOT/home/.config" FLENMARK_TRACE="$ROOT/trace"
FILES=("$ROOT/in/Concert recording.wav" "$ROOT/in/Interview.wav" "$ROOT/in/Lecture.wav")
echo "96 DPI:"
cp "$ROOT/Data/config.start" "$ROOT/Data/config.xml"
xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" bash "$0" --inside "$ROOT" "$OUT" 96dpi "${FILES[@]}"
echo "192 DPI:"
cp "$ROOT/Data/config.start" "$ROOT/Data/config.xml"
rm -f "$ROOT/out/"*
QT_SCALE_FACTOR=2 xvfb-run -a -s "-screen 0 2560x1600x24 -dpi 192" \
  bash "$0" --inside "$ROOT" "$OUT" 192dpi "${FILES[@]}"
