#!/usr/bin/env bash
# End to end with the real window and the real encoder under Xvfb, driven by keys the way a user
# would: two audio files on the command line, F9, Enter in the output dialog, the batch runs to
# its end, Alt+X. Then both outputs exist, no temporary file is left, the balloon said "Done...",
# and config.xml in the data folder holds the chosen profile, the output folder and a key the
# program does not know. Exit 77 (skipped) when xvfb-run or xdotool is missing.
#   e2e_window.sh PATH/TO/flenmark
set -euo pipefail

if [ "${1:-}" = "--inside" ]; then
  ROOT=$2
  fail() {
    echo "FAILED: $*" >&2
    echo "--- trace:" >&2
    cat "$ROOT/trace" >&2 || true
    echo "--- program output:" >&2
    cat "$ROOT/log" >&2 || true
    exit 1
  }
  # Waits until the trace holds a line matching the pattern.
  wait_trace() {
    local pattern=$1 seconds=$2 i
    for ((i = 0; i < seconds * 10; i++)); do
      grep -q -- "$pattern" "$ROOT/trace" 2>/dev/null && return 0
      kill -0 "$PID" 2>/dev/null || fail "the program ended while waiting for '$pattern'"
      sleep 0.1
    done
    fail "no '$pattern' within $seconds s"
  }
  # The first visible window with exactly this title.
  find_window() {
    local title=$1 seconds=$2 i id
    for ((i = 0; i < seconds * 10; i++)); do
      id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -1 || true)
      [ -n "$id" ] && { echo "$id"; return 0; }
      sleep 0.1
    done
    return 1
  }

  "$ROOT/App/Flenmark/flenmark" "$ROOT/in/first take.wav" "$ROOT/in/second.wav" \
    >"$ROOT/log" 2>&1 &
  PID=$!
  # Both files added and the window idle again.
  wait_trace '^mode 2 rows 2$' 60
  WIN=$(find_window 'Flenmark 2015 - Portable' 20) || fail "no main window"
  xdotool windowfocus --sync "$WIN"
  xdotool key --clearmodifiers F9
  DLG=$(find_window 'Convert Files To\.\.\.' 30) || fail "F9 opened no output dialog"
  xdotool windowfocus --sync "$DLG"
  xdotool key --clearmodifiers Return
  wait_trace '^balloon ' 180
  grep -qx 'balloon Done. Click the right-hand set of Play / Explore buttons to view the new files.' \
    "$ROOT/trace" || fail "the balloon said: $(grep '^balloon ' "$ROOT/trace")"
  xdotool windowfocus --sync "$WIN"
  xdotool key --clearmodifiers alt+x
  for ((i = 0; i < 200; i++)); do
    kill -0 "$PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$PID" 2>/dev/null && fail "Alt+X did not close the window"
  wait "$PID" || fail "the program ended with status $?"
  exit 0
fi

FLENMARK=$(realpath "$1")
for tool in xvfb-run xdotool ffmpeg; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
done

ROOT=$(mktemp -d /tmp/flenmark-e2e.XXXXXX)
trap 'rm -rf "$ROOT"' EXIT
# X/App/Flenmark/ beside an existing X/Data/: the settings live in X/Data/.
mkdir -p "$ROOT/App/Flenmark" "$ROOT/Data" "$ROOT/in" "$ROOT/out" "$ROOT/home"
cp "$FLENMARK" "$ROOT/App/Flenmark/flenmark"
for f in "first take:440" "second:660"; do
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=${f#*:}:duration=3" \
    -ac 2 "$ROOT/in/${f%:*}.wav"
done
printf '%s\r\n%s\n' '<!-- Flenmark: Configuration File -->' "<Config>
  <Settings>
    <CreatedBy type=\"str\"> Flenmark 2015</CreatedBy>
    <LastOutputFolder type=\"str\">$ROOT/out/</LastOutputFolder>
    <LastProfileId type=\"int\">15</LastProfileId>
    <LastProfileDesc type=\"str\">MPEG Audio Layer III</LastProfileDesc>
    <AutoExplore type=\"bool\">0</AutoExplore>
    <PlaySound type=\"bool\">0</PlaySound>
    <KeptByTheProgram type=\"str\">not ours</KeptByTheProgram>
  </Settings>
</Config>" >"$ROOT/Data/config.xml"

export HOME="$ROOT/home" XDG_CONFIG_HOME="$ROOT/home/.config" FLENMARK_TRACE="$ROOT/trace"
xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" --inside "$ROOT"

check() {
  if ! eval "$1"; then
    echo "FAILED: $2" >&2
    ls -la "$ROOT/out" >&2
    cat "$ROOT/Data/config.xml" >&2
    exit 1
  fi
}
check '[ -s "$ROOT/out/first take.mp3" ] && [ -s "$ROOT/out/second.mp3" ]' "both outputs exist"
check '[ -z "$(ls "$ROOT/out" | grep -i tmp)" ]' "no temporary file is left"
CONFIG="$ROOT/Data/config.xml"
check 'grep -q "<LastProfileId type=\"int\">15</LastProfileId>" "$CONFIG"' "the profile is saved"
check 'grep -q "<LastProfileDesc type=\"str\">MPEG Audio Layer III</LastProfileDesc>" "$CONFIG"' \
  "the profile description is saved"
check 'grep -q "<LastOutputFolder type=\"str\">$ROOT/out/</LastOutputFolder>" "$CONFIG"' \
  "the output folder is saved"
check 'grep -q "<KeptByTheProgram type=\"str\">not ours</KeptByTheProgram>" "$CONFIG"' \
  "the unknown key survives"
# Written by the program at close: it writes every setting, also those the file lacked.
check 'grep -q "<WarnMergeParams" "$CONFIG"' "the settings were written at close"
echo "end to end: two files converted through the window, settings saved"
