#!/usr/bin/env bash
# `make run` as a newcomer meets it (scripts/run.sh, which the Makefile's run target calls):
#   1. without a display (DISPLAY and WAYLAND_DISPLAY unset) the headless demo ends with status
#      0 and leaves its WebM and MP3;
#   2. with a display (Xvfb and a window manager) it opens the main window, which closes the
#      ordinary way on SIGTERM. Skipped when the window was not built or Xvfb is missing.
#   make_run.sh SOURCE_DIR BIN_DIR
set -euo pipefail

if [ "${1:-}" = "--inside" ]; then
  # shellcheck source=../../scripts/lib/x_window.sh
  source "$2/scripts/lib/x_window.sh"
  ROOT=$3
  start_window_manager || { echo "FAILED: openbox did not start" >&2; exit 1; }
  trap 'kill "$WM" 2>/dev/null || true' EXIT
  bash "$2/scripts/run.sh" "$ROOT/build" >"$ROOT/window.log" 2>&1 &
  RUN=$!
  if ! WIN=$(find_window 'Flenmark 2015.*' 60); then
    echo "FAILED: make run with a display opened no main window" >&2
    xwininfo -root -tree 2>&1 | grep -i "flenmark\|openbox" >&2 || true
    for w in $(xdotool search --name 'Flenmark' 2>/dev/null); do xwininfo -id "$w" | grep -E "Map State|geometry|xwininfo" >&2; done
    import -window root /tmp/make_run_fail.png 2>/dev/null || true
    cat "$ROOT/window.log" >&2
    kill "$RUN" 2>/dev/null || true
    exit 1
  fi
  echo "the window came: $(xdotool getwindowname "$WIN")"
  kill -TERM "$RUN"
  status=0
  wait "$RUN" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "FAILED: the window ended with status $status after SIGTERM" >&2
    cat "$ROOT/window.log" >&2
    exit 1
  fi
  exit 0
fi

SRC=$(realpath "$1")
BIN=$(realpath "$2")
ROOT=$(mktemp -d /tmp/flenmark-make-run.XXXXXX)
trap 'rm -rf "$ROOT"' EXIT
# A build folder of its own: a window started from the build keeps its settings beside it.
mkdir -p "$ROOT/build/bin" "$ROOT/home"
for p in flenmark flenmark-cli; do
  [ -x "$BIN/$p" ] && cp "$BIN/$p" "$ROOT/build/bin/$p"
done
export HOME="$ROOT/home" XDG_CONFIG_HOME="$ROOT/home/.config"

# 1. The headless demo.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY FLENMARK_DEMO_DIR="$ROOT/demo" \
  bash "$SRC/scripts/run.sh" "$ROOT/build" >"$ROOT/demo.log" 2>&1 || status=$?
fail_demo() {
  echo "FAILED: $*" >&2
  cat "$ROOT/demo.log" >&2
  ls -la "$ROOT/demo" "$ROOT/demo/out" >&2 || true
  exit 1
}
[ "$status" -eq 0 ] || fail_demo "the headless demo ended with status $status"
grep -q 'running the headless demo' "$ROOT/demo.log" || fail_demo "the demo did not say it runs headless"
for ext in webm mp3; do
  out="$ROOT/demo/out/sample clip.$ext"
  [ -s "$out" ] || fail_demo "the demo left no $out"
  ffprobe -v error -show_entries format=duration -of csv=p=0 "$out" >/dev/null ||
    fail_demo "$out is not a media file the encoder reads"
done
echo "make run without a display: the demo converted the sample to WebM and MP3"

# 2. With a display: the window.
if [ ! -x "$ROOT/build/bin/flenmark" ]; then
  echo "make run with a display: not checked, this build has no window"
  exit 0
fi
for tool in xvfb-run xdotool openbox; do
  if ! command -v "$tool" >/dev/null; then
    echo "make run with a display: not checked, $tool is not installed"
    exit 0
  fi
done
xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" --inside "$SRC" "$ROOT"
echo "make run with a display: the main window opened and closed on SIGTERM"
