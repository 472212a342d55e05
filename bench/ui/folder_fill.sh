#!/usr/bin/env bash
# A folder of many short clips added to the window: how late the window's event loop is while
# the list fills (target <= 50 ms), against a plain 20 ms wait in a shell loop under the same
# load, and how long the adding takes against one `ffmpeg -i` per file on every core. The window
# runs under Xvfb with openbox, the folder is named on its command line; the window's trace
# (FLENMARK_TRACE_LATENESS=1) gives its worst lateness while adding. Never run by the tests.
#
#   bench/ui/folder_fill.sh [BUILD_DIR] [FILES]     (defaults: build 10000)
set -euo pipefail

if [ "${1:-}" = "--inside" ]; then
  ROOT=$2
  # shellcheck source=lib.sh
  source "$(dirname "$0")/lib.sh"
  # shellcheck source=../../scripts/lib/x_window.sh
  source "$(dirname "$0")/../../scripts/lib/x_window.sh"
  start_window_manager || { echo "bench: openbox did not start" >&2; exit 1; }
  mkdir "$ROOT/probe"
  sleeper_probe "$ROOT/probe" &
  SLEEPER=$!
  : >"$ROOT/trace"
  t0=${EPOCHREALTIME/[.,]/}
  FLENMARK_TRACE="$ROOT/trace" FLENMARK_TRACE_LATENESS=1 \
    "$ROOT/App/Flenmark/flenmark" "$ROOT/clips" >"$ROOT/log" 2>&1 &
  PID=$!
  wait_line "$ROOT/trace" 'adding lateness max*' 600 "$PID" || true
  t1=${EPOCHREALTIME/[.,]/}
  touch "$ROOT/probe/stop"
  wait "$SLEEPER" || true
  echo "window_s $(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.2f", (b - a) / 1e6}')" >"$ROOT/result"
  grep '^adding lateness max\|^mode 2 rows' "$ROOT/trace" | tail -2 >>"$ROOT/result" || true
  grep '^late ' "$ROOT/trace" | head -5 >>"$ROOT/result" || true
  echo "sleeper_worst $(cat "$ROOT/probe/worst")" >>"$ROOT/result"
  kill "$PID" 2>/dev/null || true
  wait "$PID" 2>/dev/null || true
  kill "$WM" 2>/dev/null || true
  exit 0
fi

BUILD=${1:-build}
FILES=${2:-10000}
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
window_bench_root "$BUILD" ffill
mkdir -p "$ROOT/clips"
printf '%s\r\n<Config><Settings><LastOutputFolder type="str">%s/out/</LastOutputFolder>'\
'<AutoExplore type="bool">0</AutoExplore><PlaySound type="bool">0</PlaySound></Settings>'\
'</Config>\n' '<!-- Flenmark: Configuration File -->' "$ROOT" >"$ROOT/Data/config.xml"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:duration=0.1" \
  "$ROOT/seed.wav"
for ((i = 1; i <= FILES; i++)); do cp "$ROOT/seed.wav" "$ROOT/clips/clip$i.wav"; done
export HOME="$ROOT/home" XDG_CONFIG_HOME="$ROOT/home/.config" XDG_RUNTIME_DIR="$ROOT/home/run"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" --inside "$ROOT"

# The baseline: one `ffmpeg -i` per file, as many at a time as there are cores, timed on at most
# 1,000 of the files and scaled to all of them (every start costs the same).
SAMPLE=$((FILES < 1000 ? FILES : 1000))
t0=${EPOCHREALTIME/[.,]/}
find "$ROOT/clips" -name '*.wav' -print0 | head -z -n "$SAMPLE" |
  xargs -0 -P "$(nproc)" -n 1 sh -c 'ffmpeg -hide_banner -i "$0" >/dev/null 2>&1 || true' || true
t1=${EPOCHREALTIME/[.,]/}
base=$(awk -v a="$t0" -v b="$t1" -v n="$FILES" -v k="$SAMPLE" \
  'BEGIN {printf "%.2f", (b - a) / 1e6 * n / k}')

echo "$FILES clips of 0.1 s in one folder, named on the window's command line; $(nproc) cores"
cat "$ROOT/result"
win=$(awk '/^window_s/ {print $2}' "$ROOT/result")
echo "adding: window ${win} s (start to filled list), one ffmpeg -i per file on every core ${base} s," \
  "ratio $(awk -v a="$win" -v b="$base" 'BEGIN {printf "%.3f", a / b}')"
echo "target: the window's event loop at most 50 ms late while the list fills"
