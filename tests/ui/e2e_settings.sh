#!/usr/bin/env bash
# The window never loses the user's settings, under Xvfb with the real encoder and flenmark-cli:
#  1. a damaged config.xml is moved aside byte for byte, the user is told in a message window
#     and a fresh file is written at once, with what was read before the damage and the
#     defaults for the rest;
#  2. a second start hands its file to the running window (which adds it) and exits, writing
#     nothing;
#  3. SIGTERM during a batch closes the window: the encoder stops, no temporary file stays, the
#     settings (output folder, the folder written to) are saved;
#  4. a window killed (SIGKILL) during a batch leaves its temporary file; the next start removes
#     it, while the temporary file of a flenmark-cli that is converting in the same folder stays
#     and that conversion still ends well.
# Exit 77 (skipped) when xvfb-run, xdotool or ffmpeg is missing.
#   e2e_settings.sh PATH/TO/flenmark PATH/TO/flenmark-cli
set -euo pipefail

if [ "${1:-}" = "--inside" ]; then
  # shellcheck source=../../scripts/lib/x_window.sh
  source "$(dirname "$0")/../../scripts/lib/x_window.sh"
  ROOT=$2
  APP="$ROOT/App/Flenmark/flenmark"
  CLI="$ROOT/App/Flenmark/flenmark-cli"
  PID=
  fail() {
    echo "FAILED: $*" >&2
    echo "--- trace:" >&2
    cat "$ROOT/trace" >&2 || true
    echo "--- program output:" >&2
    cat "$ROOT/log" >&2 || true
    [ -n "$PID" ] && kill -9 "$PID" 2>/dev/null
    exit 1
  }
  # Waits until the trace holds a line matching the pattern (a line number after which to look).
  wait_trace() {
    local pattern=$1 seconds=$2 from=${3:-0} i
    for ((i = 0; i < seconds * 10; i++)); do
      tail -n "+$((from + 1))" "$ROOT/trace" 2>/dev/null | grep -q -- "$pattern" && return 0
      kill -0 "$PID" 2>/dev/null || fail "the program ended while waiting for '$pattern'"
      sleep 0.1
    done
    fail "no '$pattern' within $seconds s"
  }
  trace_lines() { wc -l <"$ROOT/trace" 2>/dev/null || echo 0; }
  wait_gone() {
    local pid=$1 seconds=$2 i
    for ((i = 0; i < seconds * 10; i++)); do
      kill -0 "$pid" 2>/dev/null || return 0
      sleep 0.1
    done
    return 1
  }
  # The first temporary output in a folder, waiting for it to appear.
  wait_temp() {
    local folder=$1 seconds=$2 i t
    for ((i = 0; i < seconds * 10; i++)); do
      t=$(ls "$folder" | grep '^_flmk_output.*\.tmp$' | head -1 || true)
      [ -n "$t" ] && { echo "$folder/$t"; return 0; }
      sleep 0.1
    done
    return 1
  }
  # Starts a batch of what the list holds: F9, then Start in the output dialog.
  start_batch() {
    local win dlg
    win=$(find_window 'Flenmark 2015 - Portable' 20) || fail "no main window"
    xdotool windowfocus --sync "$win"
    xdotool key --clearmodifiers F9
    dlg=$(find_window 'Convert Files To\.\.\.' 30) || fail "F9 opened no output dialog"
    xdotool windowfocus --sync "$dlg"
    xdotool key --clearmodifiers Return
  }
  WM=
  if command -v openbox >/dev/null; then
    start_window_manager || { echo "FAILED: openbox did not start" >&2; exit 1; }
  fi
  trap '[ -n "$WM" ] && kill $WM 2>/dev/null; true' EXIT
  CONFIG="$ROOT/Data/config.xml"

  # 1. The damaged file.
  cp "$ROOT/damaged.xml" "$CONFIG"
  "$APP" >"$ROOT/log" 2>&1 &
  PID=$!
  MSG=$(find_window 'Warning' 60) || fail "no message about the damaged settings"
  import -window root "$ROOT/shots/damaged-settings.png" 2>/dev/null || true
  ASIDE=$(ls "$ROOT/Data" | grep '^config\.xml\.unreadable-[0-9]\{8\}-[0-9]\{6\}$' || true)
  [ -n "$ASIDE" ] || fail "the damaged file was not kept aside: $(ls "$ROOT/Data")"
  cmp -s "$ROOT/damaged.xml" "$ROOT/Data/$ASIDE" || fail "the kept file is not the damaged one"
  xdotool windowfocus --sync "$MSG"
  xdotool key --clearmodifiers Return
  wait_trace '^mode 2 rows 0$' 30
  [ -s "$CONFIG" ] || fail "no settings file was written at the start"
  grep -q 'Damaged Setting' "$CONFIG" && fail "a profile nobody reads was written back"
  grep -q "<LastOutputFolder type=\"str\">$ROOT/out/<" "$CONFIG" ||
    fail "the output folder read before the damage was not kept"
  grep -q '<AutoExplore type="bool">0<' "$CONFIG" && fail "a value after the damage was taken over"
  cmp -s "$ROOT/damaged.xml" "$ROOT/Data/$ASIDE" || fail "the kept file changed"

  # 2. A second start hands its file over and writes nothing.
  cp "$CONFIG" "$ROOT/config.before"
  FROM=$(trace_lines)
  timeout 60 "$APP" "$ROOT/in/long.wav" >>"$ROOT/log" 2>&1 || fail "the second start failed ($?)"
  wait_trace '^handed 1$' 30 "$FROM"
  wait_trace '^mode 2 rows 1$' 60 "$FROM"
  cmp -s "$CONFIG" "$ROOT/config.before" || fail "the second start wrote the settings"

  # 3. SIGTERM while converting, into the output folder of the defaults.
  FROM=$(trace_lines)
  start_batch
  wait_trace '^mode 1 ' 60 "$FROM"
  OUT=$(sed -n 's|.*<LastOutputFolder type="str">\([^<]*\)<.*|\1|p' "$CONFIG" | head -1)
  [ -n "$OUT" ] || fail "no output folder saved when the batch started"
  grep -q '<WrittenFolders type="str">' "$CONFIG" || fail "the folder written to is not saved"
  TEMP=$(wait_temp "${OUT%/}" 60) || fail "no temporary file in $OUT"
  kill -TERM "$PID"
  wait_gone "$PID" 60 || fail "SIGTERM did not close the window"
  wait "$PID" || fail "the window ended with status $? after SIGTERM"
  PID=
  [ -e "$TEMP" ] && fail "the temporary file $TEMP stayed after SIGTERM"
  grep -q '<WarnMergeParams' "$CONFIG" || fail "the settings were not saved at SIGTERM"

  # 4. A flenmark-cli converts into the same folder and is held while its file is written ...
  "$CLI" --format id:15 -o "$OUT" --jobs 1 "$ROOT/in/long.wav" >"$ROOT/cli.log" 2>&1 &
  CLI_PID=$!
  LIVE=$(wait_temp "${OUT%/}" 60) || fail "flenmark-cli made no temporary file: $(cat "$ROOT/cli.log")"
  kill -STOP "$CLI_PID"
  for p in $(pgrep -P "$CLI_PID"); do kill -STOP "$p"; done
  # ... a window is killed during a batch: its temporary file stays behind ...
  FROM=$(trace_lines)
  "$APP" "$ROOT/in/long.wav" >>"$ROOT/log" 2>&1 &
  PID=$!
  # The list the SIGTERM closed comes back, the file named follows it.
  wait_trace '^mode 2 rows 2$' 60 "$FROM"
  [ -e "$LIVE" ] || fail "the running flenmark-cli's $LIVE was removed by a window's start"
  FROM=$(trace_lines)
  start_batch
  wait_trace '^mode 1 ' 60 "$FROM"
  ORPHAN=
  for ((i = 0; i < 600; i++)); do
    ORPHAN=$(ls "${OUT%/}" | grep '^_flmk_output.*\.tmp$' | grep -vx "$(basename "$LIVE")" | head -1 || true)
    [ -n "$ORPHAN" ] && break
    sleep 0.1
  done
  [ -n "$ORPHAN" ] || fail "the window made no temporary file"
  ORPHAN="${OUT%/}/$ORPHAN"
  ENCODER=$(pgrep -P "$PID" | head -1 || true)
  kill -9 "$PID"
  [ -n "$ENCODER" ] && kill -9 "$ENCODER" 2>/dev/null
  wait "$PID" 2>/dev/null || true
  PID=
  [ -e "$ORPHAN" ] || fail "the killed window left no temporary file (nothing to test)"
  # ... and the next start of the window removes only the orphan.
  FROM=$(trace_lines)
  "$APP" >>"$ROOT/log" 2>&1 &
  PID=$!
  wait_trace '^mode 2 rows 2$' 60 "$FROM"
  [ -e "$ORPHAN" ] && fail "the orphaned $ORPHAN was not removed at the start"
  [ -e "$LIVE" ] || fail "the running flenmark-cli's $LIVE was removed"
  for p in $(pgrep -P "$CLI_PID"); do kill -CONT "$p"; done
  kill -CONT "$CLI_PID"
  wait "$CLI_PID" || fail "flenmark-cli failed after the window started: $(cat "$ROOT/cli.log")"
  [ -s "${OUT%/}/long.mp3" ] || [ -n "$(ls "${OUT%/}" | grep '^long.*\.mp3$')" ] ||
    fail "flenmark-cli's output is missing"
  kill -TERM "$PID"
  wait_gone "$PID" 60 || fail "SIGTERM did not close the idle window"
  PID=
  exit 0
fi

FLENMARK=$(realpath "$1")
FLENMARK_CLI=$(realpath "$2")
for tool in xvfb-run xdotool ffmpeg; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
done

ROOT=$(mktemp -d /tmp/flenmark-e2e-settings.XXXXXX)
KEEP_SHOTS=${FLENMARK_SHOTS_DIR:-}
trap 'rm -rf "$ROOT"' EXIT
mkdir -p "$ROOT/App/Flenmark" "$ROOT/Data" "$ROOT/in" "$ROOT/out" "$ROOT/home/Documents" \
  "$ROOT/shots" "$ROOT/run"
chmod 700 "$ROOT/run"
cp "$FLENMARK" "$ROOT/App/Flenmark/flenmark"
cp "$FLENMARK_CLI" "$ROOT/App/Flenmark/flenmark-cli"
# Long enough that a batch can be caught while it runs.
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:duration=1800" \
  -ar 44100 -ac 2 "$ROOT/in/long.wav"
# A custom format, then a stray "<" in a later setting: nothing of it may be used or lost.
printf '%s\r\n%s\n' '<!-- Flenmark: Configuration File -->' "<Config>
  <CustomProfiles>
    <Count type=\"int\">1</Count>
    <Profile0><Id type=\"int\">15</Id><Desc type=\"str\">Damaged Setting</Desc></Profile0>
  </CustomProfiles>
  <Settings>
    <CreatedBy type=\"str\"> Flenmark 2015</CreatedBy>
    <LastOutputFolder type=\"str\">$ROOT/out/</LastOutputFolder>
    <LastProfileId type=\"int\">15</LastProfileId>
    <LastInputFolder type=\"str\">$ROOT/a<b</LastInputFolder>
    <AutoExplore type=\"bool\">0</AutoExplore>
  </Settings>
</Config>" >"$ROOT/damaged.xml"

export HOME="$ROOT/home" XDG_CONFIG_HOME="$ROOT/home/.config" XDG_RUNTIME_DIR="$ROOT/run" \
  FLENMARK_TRACE="$ROOT/trace"
status=0
xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" --inside "$ROOT" || status=$?
[ -n "$KEEP_SHOTS" ] && cp "$ROOT"/shots/*.png "$KEEP_SHOTS"/ 2>/dev/null
[ $status -eq 0 ] && echo "end to end: damaged settings kept aside, second start handed over," \
  "SIGTERM saved, orphaned temporary file removed, a live one kept"
exit $status
