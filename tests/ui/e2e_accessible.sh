#!/usr/bin/env bash
# The window as a screen reader sees it: under Xvfb, in a private D-Bus session with the AT-SPI
# bus, the window's accessibility tree is read with pyatspi (a11y_probe.py) and worked through
# the accessible actions alone: the owner-drawn buttons by role and name, Convert pressed through
# its action opening the output dialog, the progress bar's value moving during a batch of the
# fake encoder, a question read and answered, the failure message, the rows' statuses and the
# balloon as an alert.
# Exit 77 (skipped) when xvfb-run, dbus-run-session, openbox, the AT-SPI bus or pyatspi is
# missing.
#   e2e_accessible.sh PATH/TO/flenmark PATH/TO/fake_ffmpeg FIXTURES_DIR
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
PY=/usr/bin/python3

if [ "${1:-}" = "--inside" ]; then
  ROOT=$2
  # shellcheck source=../../scripts/lib/x_window.sh
  source "$HERE/../../scripts/lib/x_window.sh"
  start_window_manager || { echo "FAILED: openbox did not start" >&2; exit 1; }
  "$ROOT/App/Flenmark/flenmark" "$ROOT/in/first take.wav" "$ROOT/in/second.wav" \
    "$ROOT/in/broken.wav" >"$ROOT/log" 2>&1 &
  PID=$!
  status=0
  timeout 300 "$PY" "$HERE/a11y_probe.py" "$ROOT/trace" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "--- trace:" >&2
    cat "$ROOT/trace" >&2 || true
    echo "--- program output:" >&2
    cat "$ROOT/log" >&2 || true
  fi
  kill "$PID" "$WM" 2>/dev/null || true
  wait "$PID" 2>/dev/null || true
  exit "$status"
fi

FLENMARK=$(realpath "$1")
FAKE=$(realpath "$2")
FIXTURES=$(realpath "$3")
for tool in xvfb-run dbus-run-session openbox /usr/libexec/at-spi-bus-launcher; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
done
if ! "$PY" -c 'import pyatspi' 2>/dev/null; then
  echo "SKIPPED: pyatspi is not installed (scripts/install-deps.sh installs python3-pyatspi)"
  exit 77
fi

ROOT=$(mktemp -d /tmp/flenmark-a11y.XXXXXX)
trap 'rm -rf "$ROOT"' EXIT
# shellcheck source=fake_window_root.sh
source "$HERE/fake_window_root.sh"
fake_window_root "$ROOT" "$FLENMARK" "$FAKE" "$FIXTURES"
# The bridge talks to the AT-SPI bus whether or not a screen reader asked for it.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- bash "$0" --inside "$ROOT"
echo "accessible: a screen reader finds, reads and works the window"
