#!/usr/bin/env bash
# The whole job by keyboard alone, as a screen-reader user does it, under Xvfb with a window
# manager and no mouse event at all (xdotool key events only): from the empty window, add two
# files with Ctrl+O and a folder with Ctrl+Shift+O, reach the list and the buttons with Tab,
# move a file up, convert with Space on the focused Convert button and Enter in the output
# dialog, pause and resume, read why a file failed (Alt+W, and the list's menu on Shift+F10),
# open the output (Ctrl+Alt+P), adjust a file (Alt+A) and stop its conversion (Esc, Alt+Y),
# then remove every file through the removal menu (Shift+Del) and close with Alt+X.
# The fake encoder converts each file in about five seconds; every wait has a generous limit.
# Exit 77 (skipped) when xvfb-run, xdotool or openbox is missing.
#   e2e_keyboard.sh PATH/TO/flenmark PATH/TO/fake_ffmpeg FIXTURES_DIR
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" = "--inside" ]; then
  # shellcheck source=../../scripts/lib/x_window.sh
  source "$HERE/../../scripts/lib/x_window.sh"
  ROOT=$2
  PID=
  fail() {
    echo "FAILED: $*" >&2
    # E2E_FAIL_SHOT=FILE keeps a picture of the screen as it was.
    [ -n "${E2E_FAIL_SHOT:-}" ] && import -window root "$E2E_FAIL_SHOT" 2>/dev/null
    echo "--- trace:" >&2
    cat "$ROOT/trace" >&2 || true
    echo "--- program output:" >&2
    cat "$ROOT/log" >&2 || true
    [ -n "$PID" ] && kill "$PID" 2>/dev/null
    exit 1
  }
  # Waits until the trace holds a line matching the pattern after line FROM (default 0).
  wait_trace() {  # pattern seconds [from]
    local i
    for ((i = 0; i < $2 * 10; i++)); do
      tail -n +"$((${3:-0} + 1))" "$ROOT/trace" 2>/dev/null | grep -q -- "$1" && return 0
      kill -0 "$PID" 2>/dev/null || fail "the program ended while waiting for '$1'"
      sleep 0.1
    done
    fail "no '$1' within $2 s"
  }
  mark() { wc -l <"$ROOT/trace"; }
  key() {  # window keys...
    local win=$1
    shift
    xdotool windowfocus --sync "$win"
    xdotool key --clearmodifiers --delay 60 "$@"
  }
  type_text() {  # window text
    xdotool windowfocus --sync "$1"
    xdotool type --clearmodifiers --delay 20 "$2"
  }
  # The widget that has the focus now, by the last "focus" line of the trace.
  focused() { grep '^focus ' "$ROOT/trace" | tail -1 | cut -d' ' -f2-; }
  expect_focus() {  # name what
    local i
    for ((i = 0; i < 50; i++)); do
      [ "$(focused)" = "$1" ] && return 0
      sleep 0.1
    done
    fail "$2: the focus is on '$(focused)', not on '$1'"
  }
  # Presses the keys that open a menu and waits until it shows (one more visible window).
  open_menu() {  # window keys...
    local before i
    before=$(xdotool search --onlyvisible --pid "$PID" 2>/dev/null | wc -l)
    key "$@"
    for ((i = 0; i < 100; i++)); do
      [ "$(xdotool search --onlyvisible --pid "$PID" 2>/dev/null | wc -l)" -gt "$before" ] &&
        return 0
      sleep 0.1
    done
    fail "no menu came for '${*:2}'"
  }
  gone() {  # title
    local i
    for ((i = 0; i < 100; i++)); do
      xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
      sleep 0.1
    done
    fail "the window '$1' did not close"
  }

  start_window_manager || { echo "FAILED: openbox did not start" >&2; exit 1; }
  trap 'kill "$WM" 2>/dev/null || true' EXIT
  "$ROOT/App/Flenmark/flenmark" >"$ROOT/log" 2>&1 &
  PID=$!
  wait_trace '^mode 2 rows 0$' 60
  WIN=$(find_window 'Flenmark 2015 - Portable' 30) || fail "no main window"
  # The window opens with the focus on its first button.
  key "$WIN" Tab shift+Tab
  expect_focus btnAdd_ "the empty window"
  grep -q '^focus btnTutorials_' "$ROOT/trace" ||
    fail "Tab from Open did not skip the disabled buttons to Tutorials"

  # Two files by the open dialog: their names typed into its file name field.
  key "$WIN" ctrl+o
  DLG=$(find_window 'Open Files' 30) || fail "Ctrl+O opened no open dialog"
  type_text "$DLG" '"first take.wav" "second.wav"'
  key "$DLG" Return
  wait_trace '^mode 2 rows 2$' 60
  # A folder by the folder dialog: its path typed.
  key "$WIN" ctrl+shift+o
  DLG=$(find_window 'Add Folder' 30) || fail "Ctrl+Shift+O opened no folder dialog"
  key "$DLG" ctrl+a
  type_text "$DLG" "$ROOT/more"
  key "$DLG" Return
  wait_trace '^mode 2 rows 3$' 60
  echo "added: two files by the open dialog, a folder by the folder dialog"

  # The focus went to Stop while the files were added and waits on Convert now. Tab goes
  # through the toolbar (Stop and Pause are disabled and skipped) to the list.
  expect_focus btnConvert_ "after adding"
  key "$WIN" shift+Tab
  expect_focus btnRemove_ "Shift+Tab from Convert"
  key "$WIN" Tab Tab Tab Tab Tab
  expect_focus lstFiles "five Tabs from Remove"
  # Arrange: "second" up before "first take".
  key "$WIN" Home Down alt+Up
  # The adjustments dialog opens on the current row and closes with Escape.
  key "$WIN" alt+a
  DLG=$(find_window 'Adjustments' 30) || fail "Alt+A opened no adjustments dialog"
  key "$DLG" Escape
  gone Adjustments
  echo "arranged: Tab reached the buttons and the list; Alt+Up moved a file; Alt+A adjusts"

  # Convert: Shift+Tab back from the list to the Convert button, Space presses it.
  key "$WIN" shift+Tab shift+Tab shift+Tab shift+Tab
  expect_focus btnConvert_ "four Shift+Tabs from the list"
  key "$WIN" space
  DLG=$(find_window 'Convert Files To\.\.\.' 30) || fail "Space on Convert opened no output dialog"
  key "$DLG" Return
  wait_trace '^batch 3 files' 60
  from=$(mark)
  key "$WIN" ctrl+p
  wait_trace '^paused$' 30 "$from"
  key "$WIN" ctrl+p
  wait_trace '^resumed$' 30 "$from"
  wait_trace '^batch ended$' 120 "$from"
  # The failed file's message, closed with Enter.
  DLG=$(find_window 'Error' 30) || fail "no message about the failed file"
  key "$DLG" Return
  gone Error
  wait_trace '^balloon ' 30 "$from"
  [ -s "$ROOT/out/first take.mp3" ] && [ -s "$ROOT/out/second.mp3" ] ||
    fail "the two good files were not converted: $(ls "$ROOT/out")"
  # The list's order went to the encoder: "second" first.
  tr '\0' '\n' <"$ROOT/calls" | grep '^-y ' | head -1 | grep -q 'second\.wav' ||
    fail "the file moved up was not converted first"
  echo "converted: Space on Convert, Enter in the output dialog, Ctrl+P paused and resumed"

  # Why the broken file failed: it is the last row. Back in the window the focus waits on
  # Convert; Tab leads to the list. Alt+W, then the list's menu entry.
  expect_focus btnConvert_ "after the batch"
  key "$WIN" Tab Tab Tab Tab
  expect_focus lstFiles "four Tabs from Convert"
  key "$WIN" End
  key "$WIN" alt+w
  DLG=$(find_window 'Error' 30) || fail "Alt+W showed no reason"
  key "$DLG" Return
  gone Error
  open_menu "$WIN" shift+F10
  key "$WIN" Up Return  # the last entry: "Why did this fail?"
  DLG=$(find_window 'Error' 30) || fail "the list menu's entry showed no reason"
  key "$DLG" Return
  gone Error
  # Play the output of the first row.
  key "$WIN" Home ctrl+alt+p
  for ((i = 0; i < 50; i++)); do
    [ -s "$ROOT/opened" ] && break
    sleep 0.1
  done
  grep -qx "$ROOT/out/second.mp3" "$ROOT/opened" ||
    fail "Ctrl+Alt+P opened '$(cat "$ROOT/opened" 2>/dev/null)'"
  echo "read why a file failed (Alt+W, Shift+F10), opened the output (Ctrl+Alt+P)"

  # Adjust the first file (Enter confirms), convert it again and stop it.
  key "$WIN" alt+a
  DLG=$(find_window 'Adjustments' 30) || fail "Alt+A opened no adjustments dialog"
  key "$DLG" Return
  gone Adjustments
  from=$(mark)
  key "$WIN" F9
  DLG=$(find_window 'Convert Files To\.\.\.' 30) || fail "F9 opened no output dialog"
  key "$DLG" Return
  # "Some files were already converted. Convert them again?" No: only the adjusted file and
  # the failed one.
  DLG=$(find_window 'Question' 30) || fail "no question about the files converted already"
  key "$DLG" alt+n
  gone Question
  wait_trace '^mode 1 ' 60 "$from"
  key "$WIN" Escape
  DLG=$(find_window 'Question' 30) || fail "Esc asked nothing"
  key "$DLG" alt+y
  wait_trace '^batch ended$' 60 "$from"
  echo "stopped: Esc and Alt+Y"

  # Back to the empty window: the removal menu's "Remove all".
  for ((i = 0; i < 50; i++)); do
    xdotool search --onlyvisible --name '^Error$' >/dev/null 2>&1 || break
    key "$(find_window Error 1)" Return
  done
  open_menu "$WIN" shift+Delete
  key "$WIN" Up Return
  wait_trace '^removed, rows 0$' 30
  key "$WIN" alt+x
  for ((i = 0; i < 300; i++)); do
    kill -0 "$PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$PID" 2>/dev/null && fail "Alt+X did not close the window"
  wait "$PID" || fail "the program ended with status $?"
  echo "back to the empty window (Shift+Del, Remove all) and closed with Alt+X"
  exit 0
fi

FLENMARK=$(realpath "$1")
FAKE=$(realpath "$2")
FIXTURES=$(realpath "$3")
for tool in xvfb-run xdotool openbox; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
done

ROOT=$(mktemp -d /tmp/flenmark-keys.XXXXXX)
trap 'rm -rf "$ROOT"' EXIT
# shellcheck source=fake_window_root.sh
source "$HERE/fake_window_root.sh"
fake_window_root "$ROOT" "$FLENMARK" "$FAKE" "$FIXTURES"
# The folder added by the folder dialog holds the file that fails.
mkdir -p "$ROOT/more"
mv "$ROOT/in/broken.wav" "$ROOT/more/"
# Whatever the desktop would open is noted instead.
mkdir -p "$ROOT/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s/opened"\n' "$ROOT" >"$ROOT/bin/xdg-open"
chmod +x "$ROOT/bin/xdg-open"
export PATH="$ROOT/bin:$PATH" FAKE_FFMPEG_CALLS_FILE="$ROOT/calls"
# No session bus: the file manager is reached through xdg-open.
unset DBUS_SESSION_BUS_ADDRESS
xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" --inside "$ROOT"
echo "keyboard: from the empty window to converted files and back, by keys alone"
