#!/usr/bin/env bash
# The window's batch against the same encoder commands run directly, as many at a time as there
# are cores (xargs -P N). The window runs under Xvfb (with openbox), driven by xdotool: it starts
# with the files on its command line; once they are added, F9 opens the output dialog and the
# clock starts at the Enter that starts the conversion; it stops when the window's trace says
# "batch ended" (every output in place), read by a waiting loop of shell builtins. The commands
# are those `flenmark-cli --dry-run` prints for the same files and format, each into its own
# temporary file and moved to its name; the probe is not part of either side (the window probed
# the files when they were added). Beside them flenmark-cli converts the same files (its probes
# included: it starts from no list; the window should take no longer, target <= 1.1). The
# three alternate REPS times; the script prints the medians and their ratios (target <= 1.1), and the
# worst lateness of a 20 ms timer in the window during each batch (FLENMARK_TRACE_LATENESS=1;
# target <= 50 ms), with every moment it was more than 50 ms late: when, since the batch
# started, and how much CPU the window's thread used meanwhile (the rest is waiting for a core).
#
#   bench/ui/window_batch.sh [BUILD_DIR] [REPS] [FILES] [SECONDS]
# (defaults: build 3 24 1.5)
set -euo pipefail

if [ "${1:-}" = "--inside" ]; then
  shift
  ROOT=$1 REPS=$2
  # shellcheck source=lib.sh
  source "$(dirname "$0")/lib.sh"
  # shellcheck source=../../scripts/lib/x_window.sh
  source "$(dirname "$0")/../../scripts/lib/x_window.sh"
  median() { sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
  die() {
    echo "bench: $*" >&2
    cat "$ROOT/trace" >&2 || true
    exit 1
  }
  wait_trace() {  # pattern seconds
    local i
    for ((i = 0; i < $2 * 50; i++)); do
      grep -q -- "$1" "$ROOT/trace" 2>/dev/null && return 0
      sleep 0.02
    done
    die "no '$1' within $2 s"
  }
  start_window_manager || die "openbox did not start"
  trap 'kill "$WM" 2>/dev/null || true' EXIT
  N=$(nproc)
  COUNT=$(ls "$ROOT"/in/*.wav | wc -l)
  # CPU seconds a process used itself (its children not counted).
  cpu() { awk -v hz="$(getconf CLK_TCK)" '{sub(/^.*\) /, ""); print ($12 + $13) / hz}' "/proc/$1/stat"; }
  XPID=$(pgrep -f "^Xvfb ${DISPLAY} " | head -1 || true)
  window_times=() direct_times=() cli_times=() lateness=() sleeper=() window_cpu=() x_cpu=() late_moments=()
  for rep in $(seq 1 "$REPS"); do
    # The window.
    rm -rf "$ROOT/out" && mkdir -p "$ROOT/out"
    : >"$ROOT/trace"
    "$ROOT/App/Flenmark/flenmark" "$ROOT"/in/*.wav >"$ROOT/log" 2>&1 &
    pid=$!
    wait_trace "^mode 2 rows $COUNT\$" 300
    win=$(find_window 'Flenmark 2015 - Portable') || die "no main window"
    xdotool windowfocus --sync "$win"
    xdotool key --clearmodifiers F9
    dlg=$(find_window 'Convert Files To\.\.\.') || die "F9 opened no output dialog"
    xdotool windowfocus --sync "$dlg"
    c0=$(cpu "$pid")
    x0=$([ -n "$XPID" ] && cpu "$XPID" || echo 0)
    t0=$EPOCHREALTIME
    xdotool key --clearmodifiers Return
    wait_line "$ROOT/trace" 'batch ended' 600 || die "no 'batch ended' within 600 s"
    t1=$EPOCHREALTIME
    window_cpu+=("$(awk -v a="$c0" -v b="$(cpu "$pid")" 'BEGIN {print b - a}')")
    x_cpu+=("$(awk -v a="$x0" -v b="$([ -n "$XPID" ] && cpu "$XPID" || echo 0)" 'BEGIN {print b - a}')")
    [ "$(ls "$ROOT/out"/*.mp3 | wc -l)" = "$COUNT" ] || die "the window made $(ls "$ROOT/out" | wc -l) files"
    window_times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')")
    lateness+=("$(sed -n 's/^lateness max \([0-9]*\) ms$/\1/p' "$ROOT/trace")")
    # Every moment the window was more than 50 ms late during the batch, and when (since it
    # started); the trace's earlier lines are the window's start and the adding of the files.
    late_moments+=("run $rep: $(awk '/^batch [0-9]+ files/ {on = 1} on && sub(/^late /, "") {print $0 ";"}' \
      "$ROOT/trace" | tr '\n' ' ')")
    jobs_seen=$(sed -n 's/^started [0-9]* running \([0-9]*\)$/\1/p' "$ROOT/trace" | sort -n | tail -1)
    xdotool windowfocus --sync "$win"
    xdotool key --clearmodifiers alt+x
    wait "$pid" || die "the window ended with status $?"
    # The same commands, N at a time.
    rm -rf "$ROOT/out" "$ROOT/probe" && mkdir -p "$ROOT/out" "$ROOT/probe"
    sleeper_probe "$ROOT/probe" &
    probe=$!
    t0=$EPOCHREALTIME
    xargs -P "$N" -d '\n' -I CMD bash -c CMD <"$ROOT/commands"
    t1=$EPOCHREALTIME
    touch "$ROOT/probe/stop"
    wait "$probe"
    sleeper+=("$(cat "$ROOT/probe/worst")")
    [ "$(ls "$ROOT/out"/*.mp3 | wc -l)" = "$COUNT" ] || die "the commands made $(ls "$ROOT/out" | wc -l) files"
    direct_times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')")
    # flenmark-cli on the same files (its probes included: it has no list to start from).
    rm -rf "$ROOT/out" && mkdir -p "$ROOT/out"
    t0=$EPOCHREALTIME
    "$CLI" --config "$ROOT/Data/config.xml" --format MP3 -o "$ROOT/out" --quiet "$ROOT"/in/*.wav \
      >/dev/null || die "flenmark-cli failed"
    t1=$EPOCHREALTIME
    [ "$(ls "$ROOT/out"/*.mp3 | wc -l)" = "$COUNT" ] || die "flenmark-cli made $(ls "$ROOT/out" | wc -l) files"
    cli_times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')")
  done
  w=$(printf '%s\n' "${window_times[@]}" | median)
  d=$(printf '%s\n' "${direct_times[@]}" | median)
  echo "$N cores; medians of $REPS alternating runs; the window ran up to $jobs_seen files at once"
  printf 'window %.2f s   commands with xargs -P %d %.2f s   ratio %.3f (target <= 1.1)\n' \
    "$w" "$N" "$d" "$(awk -v a="$w" -v b="$d" 'BEGIN {print a / b}')"
  c=$(printf '%s\n' "${cli_times[@]}" | median)
  printf 'flenmark-cli on the same files %.2f s   window / flenmark-cli %.3f (target <= 1.1)\n' \
    "$c" "$(awk -v a="$w" -v b="$c" 'BEGIN {print a / b}')"
  printf 'runs: window %s / commands %s / flenmark-cli %s\n' "${window_times[*]}" "${direct_times[*]}" \
    "${cli_times[*]}"
  printf 'CPU seconds of the window itself during the batch: median %s (runs: %s); of the X server: median %s\n' \
    "$(printf '%s\n' "${window_cpu[@]}" | median)" "${window_cpu[*]}" "$(printf '%s\n' "${x_cpu[@]}" | median)"
  printf 'event-loop lateness during the batch: worst %s ms, median %s ms (runs: %s; target <= 50 ms)\n' \
    "$(printf '%s\n' "${lateness[@]}" | sort -n | tail -1)" \
    "$(printf '%s\n' "${lateness[@]}" | median)" "${lateness[*]}"
  printf '  more than 50 ms late: %s\n' "${late_moments[@]}"
  printf 'the same 20 ms wait in a plain shell loop while the commands run: worst %s ms, median %s ms (runs: %s)\n' \
    "$(printf '%s\n' "${sleeper[@]}" | sort -n | tail -1)" \
    "$(printf '%s\n' "${sleeper[@]}" | median)" "${sleeper[*]}"
  exit 0
fi

BUILD=${1:-build}
REPS=${2:-3}
COUNT=${3:-24}
SECONDS_EACH=${4:-1.5}
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
window_bench_root "$BUILD" wbench
CLI="$(cd "$BUILD/bin" && pwd)/flenmark-cli"
[ -x "$CLI" ] || { echo "bench: $CLI is missing" >&2; exit 1; }
mkdir -p "$ROOT/in"
ffmpeg -hide_banner -loglevel error -y -f lavfi \
  -i "sine=frequency=440:sample_rate=44100:duration=$SECONDS_EACH" -ac 2 "$ROOT/seed.wav"
for i in $(seq -w 1 "$COUNT"); do cp "$ROOT/seed.wav" "$ROOT/in/clip$i.wav"; done
CONFIG="$ROOT/Data/config.xml"
printf '%s\r\n%s\n' '<!-- Flenmark: Configuration File -->' "<Config>
  <Settings>
    <LastOutputFolder type=\"str\">$ROOT/out/</LastOutputFolder>
    <LastProfileId type=\"int\">15</LastProfileId>
    <LastProfileDesc type=\"str\">MPEG Audio Layer III</LastProfileDesc>
    <AutoExplore type=\"bool\">0</AutoExplore>
    <PlaySound type=\"bool\">0</PlaySound>
    <KeepList type=\"bool\">0</KeepList>
  </Settings>
</Config>" >"$CONFIG"
# One command per file: convert into its own temporary file, move it to its name.
"$CLI" --config "$CONFIG" --format MP3 -o "$ROOT/out" --dry-run --no-grouping "$ROOT"/in/*.wav | sed 's/^  //' |
  {
    k=0
    while IFS= read -r target && IFS= read -r args; do
      k=$((k + 1))
      args=${args//_flmk_output.tmp/_direct_$k.tmp}
      printf 'ffmpeg %s >/dev/null 2>&1 && mv -n "%s" "%s"\n' "$args" "$ROOT/out/_direct_$k.tmp" "$target"
    done
  } >"$ROOT/commands"
export HOME="$ROOT/home" XDG_CONFIG_HOME="$ROOT/home/.config" FLENMARK_TRACE="$ROOT/trace" CLI
export FLENMARK_TRACE_LATENESS=1
echo "$COUNT WAV files of $SECONDS_EACH s -> MP3"
xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" --inside "$ROOT" "$REPS"
