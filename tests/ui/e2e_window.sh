#!/usr/bin/env bash
# End to end with the real window and the real encoder under Xvfb, driven by keys the way a user
# would (F9, Enter in the output dialog, Esc, Ctrl+P, Alt+X, Alt+Y in the question). Six WAV files
# of two minutes, converted to MP3 with "Files converted at once" on Automatic:
#   1. the batch runs as many files at once as there are cores (up to six); the window answers
#      Ctrl+A while files convert and while paused; while paused no output grows and every
#      encoder is stopped; after Resume the batch completes: six outputs, no temporary file,
#      the balloon says "Done...", and config.xml in the data folder holds the chosen profile,
#      the output folder and a key the program does not know;
#   2. Stop (Esc, Yes) during the batch, 3. Stop while paused, and 4. closing the window during
#      the batch (Alt+X, Yes) each leave no temporary file and no encoder; the window closes.
# The files are long enough that the batch is still running when the keys arrive; every wait
# has a generous limit and no step depends on how fast the machine is.
# Exit 77 (skipped) when xvfb-run or xdotool is missing.
#   e2e_window.sh PATH/TO/flenmark
# With E2E_SHOTS=DIR the test also writes DIR/converting.png (two rows converting) and
# DIR/paused.png; E2E_SCALE=2 runs the window at 192 DPI on a screen twice as large.
set -euo pipefail

FILES=("first take" second third fourth fifth sixth)

if [ "${1:-}" = "--inside" ]; then
  # shellcheck source=../../scripts/lib/x_window.sh
  source "$(dirname "$0")/../../scripts/lib/x_window.sh"
  ROOT=$2
  PID=
  fail() {
    echo "FAILED: $*" >&2
    echo "--- trace:" >&2
    cat "$ROOT/trace" >&2 || true
    echo "--- program output:" >&2
    cat "$ROOT/log" >&2 || true
    echo "--- output folder:" >&2
    ls -la "$ROOT/out" >&2 || true
    [ -n "$PID" ] && kill "$PID" 2>/dev/null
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
  key() {  # window keys...
    local win=$1
    shift
    xdotool windowfocus --sync "$win"
    xdotool key --clearmodifiers "$@"
  }
  # The encoders of this test: their command line names the temporary file in the output folder.
  encoders() { pgrep -f -- "$ROOT/out/_flmk_output" || true; }
  temporaries() { find "$ROOT/out" -name '_flmk_output*' 2>/dev/null; }
  # Waits until the encoders are gone and the program ended.
  wait_exit() {
    local i
    for ((i = 0; i < 300; i++)); do
      kill -0 "$PID" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$PID" 2>/dev/null && fail "the window did not close"
    wait "$PID" || fail "the program ended with status $?"
    PID=
  }
  no_leftovers() {  # what
    [ -z "$(encoders)" ] || fail "$1 left encoders running: $(encoders | tr '\n' ' ')"
    [ -z "$(temporaries)" ] || fail "$1 left temporary files: $(temporaries | tr '\n' ' ')"
  }
  shot() {  # name
    [ -n "${E2E_SHOTS:-}" ] || return 0
    # Once the output dialog is gone and the window had a moment to paint.
    local i
    for ((i = 0; i < 100; i++)); do
      xdotool search --onlyvisible --name '^Convert Files To' >/dev/null 2>&1 || break
      sleep 0.1
    done
    sleep 0.5
    import -window root "$E2E_SHOTS/$1.png" 2>/dev/null || true
  }
  # Starts the window on the six files, presses F9 and Enter, and waits until JOBS files convert.
  start_batch() {
    rm -rf "$ROOT/out" && mkdir -p "$ROOT/out"
    : >"$ROOT/trace"
    local args=() f
    for f in "${FILES[@]}"; do args+=("$ROOT/in/$f.wav"); done
    "$ROOT/App/Flenmark/flenmark" "${args[@]}" >"$ROOT/log" 2>&1 &
    PID=$!
    # Every file added and the window idle again.
    wait_trace "^mode 2 rows ${#FILES[@]}\$" 60
    WIN=$(find_window 'Flenmark 2015 - Portable' 20) || fail "no main window"
    key "$WIN" F9
    local dlg
    dlg=$(find_window 'Convert Files To\.\.\.' 30) || fail "F9 opened no output dialog"
    key "$dlg" Return
    wait_trace "^batch ${#FILES[@]} files, " 60
    wait_trace "^started [0-9]* running $JOBS\$" 60
  }
  # Waits until there are encoders and every one of them is stopped.
  wait_stopped() {
    local i p all
    for ((i = 0; i < 300; i++)); do
      all=yes
      for p in $(encoders); do
        [ "$(awk '{print $3}' "/proc/$p/stat" 2>/dev/null)" = T ] || all=
      done
      [ -n "$all" ] && [ -n "$(encoders)" ] && return 0
      sleep 0.1
    done
    fail "the encoders were not stopped by Pause: $(encoders | tr '\n' ' ')"
  }
  # Pauses the batch and waits until every running encoder is stopped.
  pause() {
    key "$WIN" ctrl+p
    wait_trace '^\(paused\|resumed\)$' 30
    grep -q '^paused$' "$ROOT/trace" || fail "the batch ended before Pause"
    wait_stopped
  }
  sizes() { find "$ROOT/out" -type f -printf '%s %f\n' | sort -k2; }
  # While paused no file in the output folder grows over a second and a half. A file that ended
  # just before the pause is still finished and the next one started (and stopped at once):
  # such a change of the encoders starts the comparison afresh.
  no_growth_while_paused() {
    local attempt before after pids grown
    for ((attempt = 0; attempt < 2 * JOBS + 2; attempt++)); do
      wait_stopped
      pids=$(encoders | sort)
      before=$(sizes)
      sleep 1.5
      wait_stopped
      [ "$(encoders | sort)" = "$pids" ] || continue
      after=$(sizes)
      grown=$(awk 'NR == FNR { n = $0; sub(/^[0-9]+ /, "", n); size[n] = $1; next }
                   { n = $0; sub(/^[0-9]+ /, "", n); if ((n in size) && $1 != size[n]) print n }' \
        <(echo "$before") <(echo "$after"))
      [ -z "$grown" ] || fail "files grew while paused: $grown"
      return 0
    done
    fail "the encoders kept changing while paused"
  }
  answer_yes() {  # question
    local q
    q=$(find_window 'Question' 30) || fail "no question '$1'"
    key "$q" alt+y
  }

  # A window manager, as on a desktop: focus, frames and the dialogs' placement.
  start_window_manager || { echo "FAILED: openbox did not start" >&2; exit 1; }
  trap 'kill "$WM" 2>/dev/null || true' EXIT
  JOBS=$(nproc)
  [ "$JOBS" -gt "${#FILES[@]}" ] && JOBS=${#FILES[@]}

  # 1. The whole batch, with keys during it and a pause.
  start_batch
  shot converting
  key "$WIN" ctrl+a
  wait_trace '^select all$' 30
  pause
  shot paused
  no_growth_while_paused
  echo "-- paused" >>"$ROOT/trace"
  key "$WIN" ctrl+a
  for ((i = 0; i < 300; i++)); do
    sed -n '/^-- paused$/,$p' "$ROOT/trace" | grep -q '^select all$' && break
    sleep 0.1
  done
  [ "$i" -lt 300 ] || fail "Ctrl+A while paused was not answered"
  grep -q '^batch ended$' "$ROOT/trace" && fail "the batch ended while paused"
  key "$WIN" ctrl+p
  wait_trace '^resumed$' 30
  wait_trace '^balloon ' 240
  grep -qx 'balloon Done. Click the right-hand set of Play / Explore buttons to view the new files.' \
    "$ROOT/trace" || fail "the balloon said: $(grep '^balloon ' "$ROOT/trace")"
  for f in "${FILES[@]}"; do
    [ -s "$ROOT/out/$f.mp3" ] || fail "no output for $f.wav"
  done
  no_leftovers "the whole batch"
  key "$WIN" alt+x
  wait_exit
  CONFIG="$ROOT/Data/config.xml"
  grep -q '<LastProfileId type="int">15</LastProfileId>' "$CONFIG" || fail "the profile is not saved"
  grep -q '<LastProfileDesc type="str">MPEG Audio Layer III</LastProfileDesc>' "$CONFIG" ||
    fail "the profile description is not saved"
  grep -q "<LastOutputFolder type=\"str\">$ROOT/out/</LastOutputFolder>" "$CONFIG" ||
    fail "the output folder is not saved"
  grep -q '<KeptByTheProgram type="str">not ours</KeptByTheProgram>' "$CONFIG" ||
    fail "the unknown key is lost"
  # Written by the program at close: it writes every setting, also those the file lacked.
  grep -q '<WarnMergeParams' "$CONFIG" || fail "the settings were not written at close"
  echo "batch: ${#FILES[@]} files, $JOBS at once, keys answered, paused and resumed"

  # 2. Stop during the batch.
  start_batch
  key "$WIN" Escape
  answer_yes "Stop current conversion?"
  wait_trace '^batch ended$' 60
  no_leftovers "Stop"
  key "$WIN" alt+x
  wait_exit
  echo "Stop during the batch: nothing left"

  # 3. Stop while paused.
  start_batch
  pause
  key "$WIN" Escape
  answer_yes "Stop current conversion?"
  wait_trace '^batch ended$' 60
  no_leftovers "Stop while paused"
  key "$WIN" alt+x
  wait_exit
  echo "Stop while paused: nothing left"

  # 4. Closing the window during the batch.
  start_batch
  key "$WIN" alt+x
  answer_yes "Abort current operation and exit?"
  wait_exit
  no_leftovers "Closing the window"
  echo "closing during the batch: the window closed, nothing left"
  exit 0
fi

FLENMARK=$(realpath "$1")
for tool in xvfb-run xdotool openbox ffmpeg; do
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
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:duration=120" \
  -ac 2 "$ROOT/in/${FILES[0]}.wav"
for f in "${FILES[@]:1}"; do cp "$ROOT/in/${FILES[0]}.wav" "$ROOT/in/$f.wav"; done
# Each start lists only the files it names: the list is not kept from one start to the next.
printf '%s\r\n%s\n' '<!-- Flenmark: Configuration File -->' "<Config>
  <Settings>
    <CreatedBy type=\"str\"> Flenmark 2015</CreatedBy>
    <LastOutputFolder type=\"str\">$ROOT/out/</LastOutputFolder>
    <LastProfileId type=\"int\">15</LastProfileId>
    <LastProfileDesc type=\"str\">MPEG Audio Layer III</LastProfileDesc>
    <AutoExplore type=\"bool\">0</AutoExplore>
    <PlaySound type=\"bool\">0</PlaySound>
    <KeepList type=\"bool\">0</KeepList>
    <KeptByTheProgram type=\"str\">not ours</KeptByTheProgram>
  </Settings>
</Config>" >"$ROOT/Data/config.xml"

export HOME="$ROOT/home" XDG_CONFIG_HOME="$ROOT/home/.config" FLENMARK_TRACE="$ROOT/trace"
SCREEN="-screen 0 1280x800x24"
if [ "${E2E_SCALE:-1}" = 2 ]; then
  SCREEN="-screen 0 2560x1600x24"
  export QT_SCALE_FACTOR=2
fi
[ -n "${E2E_SHOTS:-}" ] && E2E_SHOTS=$(realpath "$E2E_SHOTS") && export E2E_SHOTS
xvfb-run -a -s "$SCREEN" bash "$0" --inside "$ROOT"
echo "end to end: the window converts, pauses, stops and closes during a batch without leftovers"
