#!/usr/bin/env bash
# The list survives the window's end, under Xvfb with the real encoder:
#  1. five files listed (names with a quote, a line break and a byte that is no UTF-8), the
#     window killed with SIGKILL: the next start shows the five rows again, in their order;
#  2. the same after SIGTERM (what a logout sends);
#  3. "Keep the list between sessions" unticked in Settings by keyboard: the kept list is
#     removed at once, and after SIGKILL the next start shows an empty list.
# Screenshots of the restored window at 96 and 192 dpi go to FLENMARK_SHOTS_DIR when set.
# Exit 77 (skipped) when xvfb-run, xdotool, openbox or ffmpeg is missing.
#   e2e_kept_list.sh PATH/TO/flenmark
set -euo pipefail

if [ "${1:-}" = "--inside" ]; then
  # shellcheck source=../../scripts/lib/x_window.sh
  source "$(dirname "$0")/../../scripts/lib/x_window.sh"
  ROOT=$2
  mapfile -d '' INPUTS <"$ROOT/inputs"
  APP="$ROOT/App/Flenmark/flenmark"
  LIST="$ROOT/Data/list.txt"
  PID=
  fail() {
    echo "FAILED: $*" >&2
    echo "--- trace:" >&2
    cat "$ROOT/trace" >&2 || true
    echo "--- program output:" >&2
    cat "$ROOT/log" >&2 || true
    echo "--- list:" >&2
    cat -A "$LIST" >&2 || true
    [ -n "$PID" ] && kill -9 "$PID" 2>/dev/null
    exit 1
  }
  wait_trace() {  # pattern seconds [from]
    local i
    for ((i = 0; i < $2 * 10; i++)); do
      tail -n "+$((${3:-0} + 1))" "$ROOT/trace" 2>/dev/null | grep -q -- "$1" && return 0
      kill -0 "$PID" 2>/dev/null || fail "the program ended while waiting for '$1'"
      sleep 0.1
    done
    fail "no '$1' within $2 s"
  }
  trace_lines() { if [ -e "$ROOT/trace" ]; then wc -l <"$ROOT/trace"; else echo 0; fi; }
  wait_gone() {
    local i
    for ((i = 0; i < $1 * 10; i++)); do
      kill -0 "$PID" 2>/dev/null || return 0
      sleep 0.1
    done
    return 1
  }
  # The input column of the kept list's rows, one a line.
  kept_inputs() { sed -n '3,$p' "$LIST" 2>/dev/null | grep -v '^end	' | cut -f1; }
  # Waits until the kept list holds exactly these inputs (the rows of the window that wrote it).
  wait_kept() {  # expected-file seconds
    local i
    for ((i = 0; i < $2 * 10; i++)); do
      [ "$(kept_inputs)" = "$(cat "$1")" ] && grep -q "^end	$(wc -l <"$1")\$" "$LIST" && return 0
      sleep 0.1
    done
    fail "the kept list does not hold the expected rows: $(kept_inputs | tr '\n' '|')"
  }
  start() {  # files...
    FROM=$(trace_lines)
    "$APP" "$@" >>"$ROOT/log" 2>&1 &
    PID=$!
  }
  # Starts the window and waits until it is idle with ROWS rows and, with rows, their balloon.
  restart_expect() {  # rows
    start
    if [ "$1" -gt 0 ]; then
      wait_trace "^balloon $1 files of the last session are back in the list\.\$" 60 "$FROM"
    fi
    wait_trace "^mode 2 rows $1\$" 60 "$FROM"
    tail -n "+$((FROM + 1))" "$ROOT/trace" | grep -q '^balloon .*back in the list' && [ "$1" -eq 0 ] &&
      fail "an empty start said files came back"
    return 0
  }
  WM=
  start_window_manager || { echo "FAILED: openbox did not start" >&2; exit 1; }
  trap '[ -n "$WM" ] && kill $WM 2>/dev/null; true' EXIT

  # 1. Five files listed, then SIGKILL.
  start "${INPUTS[@]}"
  wait_trace '^mode 2 rows 5$' 60
  wait_kept "$ROOT/expected" 30
  cp "$LIST" "$ROOT/list.before"
  INODE=$(stat -c %i "$LIST")
  kill -9 "$PID"
  wait "$PID" 2>/dev/null || true
  restart_expect 5
  # The restored window writes its own list: the same rows, in the same order.
  for ((i = 0; i < 100; i++)); do
    [ "$(stat -c %i "$LIST")" != "$INODE" ] && break
    sleep 0.1
  done
  [ "$(stat -c %i "$LIST")" != "$INODE" ] || fail "the restored window did not keep its list"
  wait_kept "$ROOT/expected" 30
  cmp -s "$LIST" "$ROOT/list.before" || fail "the rows that came back differ from the kept ones"
  WIN=$(find_window 'Flenmark 2015 - Portable' 20) || fail "no main window"
  sleep 0.5
  import -window root "$ROOT/shots/kept-list-restored-1x.png" 2>/dev/null || true
  echo "SIGKILL: five rows came back in order"

  # 2. SIGTERM closes the ordinary way; the next start shows the same rows.
  kill -TERM "$PID"
  wait_gone 60 || fail "SIGTERM did not close the window"
  wait "$PID" || fail "the window ended with status $? after SIGTERM"
  # At twice the pixels per inch this time, for the picture.
  QT_SCALE_FACTOR=2 restart_expect 5
  wait_kept "$ROOT/expected" 30
  sleep 0.5
  import -window root "$ROOT/shots/kept-list-restored-2x.png" 2>/dev/null || true
  kill -TERM "$PID"
  wait_gone 60 || fail "SIGTERM did not close the window"
  PID=
  restart_expect 5
  echo "SIGTERM: five rows came back in order"

  # 3. The switch off, by keyboard: F10 opens the program menu, its first entry is Settings.
  WIN=$(find_window 'Flenmark 2015 - Portable' 20) || fail "no main window"
  xdotool windowfocus --sync "$WIN"
  xdotool key --clearmodifiers F10
  sleep 0.5
  xdotool key --clearmodifiers Down Return
  DLG=$(find_window 'Settings' 20) || fail "F10, Enter opened no Settings dialog"
  xdotool windowfocus --sync "$DLG"
  FROM=$(trace_lines)
  # Tab from the first box to "Keep the list between sessions", untick it, OK.
  for ((i = 0; i < 10; i++)); do
    grep -q '^focus chkKeepList$' <(tail -n "+$((FROM + 1))" "$ROOT/trace") && break
    xdotool key --clearmodifiers Tab
    sleep 0.2
  done
  grep -q '^focus chkKeepList$' <(tail -n "+$((FROM + 1))" "$ROOT/trace") ||
    fail "Tab never reached the check box"
  import -window root "$ROOT/shots/kept-list-switch.png" 2>/dev/null || true
  xdotool key --clearmodifiers space Return
  # The list goes first, then the settings are saved.
  for ((i = 0; i < 100; i++)); do
    [ ! -e "$LIST" ] && grep -q '<KeepList type="bool">0<' "$ROOT/Data/config.xml" && break
    sleep 0.1
  done
  [ -e "$LIST" ] && fail "the kept list stayed after the switch was turned off"
  grep -q '<KeepList type="bool">0<' "$ROOT/Data/config.xml" || fail "the switch was not saved"
  kill -9 "$PID"
  wait "$PID" 2>/dev/null || true
  PID=
  restart_expect 0
  [ -e "$LIST" ] && fail "a list was kept with the switch off"
  kill -TERM "$PID"
  wait_gone 60 || fail "SIGTERM did not close the window"
  PID=
  echo "switch off: an empty list, nothing kept"
  exit 0
fi

FLENMARK=$(realpath "$1")
for tool in xvfb-run xdotool openbox ffmpeg; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
done
ROOT=$(mktemp -d /tmp/flenmark-e2e-kept.XXXXXX)
trap 'rm -rf "$ROOT"' EXIT
mkdir -p "$ROOT/App/Flenmark" "$ROOT/Data" "$ROOT/in" "$ROOT/out" "$ROOT/home" "$ROOT/shots" \
  "$ROOT/run"
chmod 700 "$ROOT/run"
cp "$FLENMARK" "$ROOT/App/Flenmark/flenmark"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:duration=2" \
  "$ROOT/in/seed.wav"
# The order given is not the order of the names; one name holds a quote, one a line break, one
# a byte that is no UTF-8 (kept in the list as \xE9).
NAMES=("zebra.wav" "say \"hi\".wav" $'two\nlines.wav' $'caf\xe9.wav' "apple.wav")
INPUTS=()
: >"$ROOT/expected"
for n in "${NAMES[@]}"; do
  cp "$ROOT/in/seed.wav" "$ROOT/in/$n"
  INPUTS+=("$ROOT/in/$n")
  printf '%s\n' "$ROOT/in/$n" | LC_ALL=C sed -e 's/\xe9/\\xE9/' |
    sed -e ':a;N;$!ba;s/\n\(lines\)/\\x0A\1/' >>"$ROOT/expected"
done
printf '%s\r\n%s\n' '<!-- Flenmark: Configuration File -->' "<Config>
  <Settings>
    <CreatedBy type=\"str\"> Flenmark 2015</CreatedBy>
    <LastOutputFolder type=\"str\">$ROOT/out/</LastOutputFolder>
    <AutoExplore type=\"bool\">0</AutoExplore>
    <PlaySound type=\"bool\">0</PlaySound>
  </Settings>
</Config>" >"$ROOT/Data/config.xml"
export HOME="$ROOT/home" XDG_CONFIG_HOME="$ROOT/home/.config" XDG_RUNTIME_DIR="$ROOT/run" \
  FLENMARK_TRACE="$ROOT/trace"
printf '%s\0' "${INPUTS[@]}" >"$ROOT/inputs"
status=0
xvfb-run -a -s "-screen 0 2560x1600x24" bash "$0" --inside "$ROOT" || status=$?
[ -n "${FLENMARK_SHOTS_DIR:-}" ] && cp "$ROOT"/shots/*.png "$FLENMARK_SHOTS_DIR"/ 2>/dev/null
[ $status -eq 0 ] && echo "end to end: the list came back after SIGKILL and SIGTERM, and not" \
  "with the switch off"
exit $status
