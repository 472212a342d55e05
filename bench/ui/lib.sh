# Shell pieces the window benchmarks share (sourced, never run). Everything here uses bash
# builtins only while a clock runs: a grep and a sleep every 20 ms would take a core from the
# window being measured.

# A plain process's lateness under the same load: a 20 ms wait in a loop until DIR/stop exists;
# writes the worst lateness in ms to DIR/worst.
sleeper_probe() {  # dir
  local t0 t1 late worst=0
  mkfifo "$1/never"
  exec 9<>"$1/never"
  while [ ! -e "$1/stop" ]; do
    t0=${EPOCHREALTIME/[.,]/}
    read -r -t 0.02 -u 9 || true
    t1=${EPOCHREALTIME/[.,]/}
    late=$(((t1 - t0) / 1000 - 20))
    ((late > worst)) && worst=$late
  done
  exec 9<&-
  echo "$worst" >"$1/worst"
}

# Waits until FILE holds a line matching the glob PATTERN, reading it as it grows; returns 1
# after SECONDS, or as soon as process PID (when given) has ended.
wait_line() {  # file pattern seconds [pid]
  local line part= fifo deadline=$((${EPOCHREALTIME/[.,]/} + $3 * 1000000)) found=1
  fifo=$(mktemp -u "${TMPDIR:-/tmp}/flenmark-tick.XXXXXX")
  mkfifo "$fifo"
  exec 7<"$1" 6<>"$fifo"
  rm -f "$fifo"
  while :; do
    while IFS= read -r line <&7; do
      line=$part$line part=
      # shellcheck disable=SC2053  # the pattern is a glob
      [[ $line == $2 ]] && { found=0; break 2; }
    done
    part+=$line  # a line being written
    ((${EPOCHREALTIME/[.,]/} < deadline)) || break
    [ -z "${4:-}" ] || kill -0 "$4" 2>/dev/null || break
    read -r -t 0.01 -u 6 || true
  done
  exec 7<&- 6<&-
  return $found
}

# Checks the build and the tools that drive the window, and lays out ROOT, a scratch folder
# removed on exit: the program in ROOT/App/Flenmark/ beside ROOT/Data/, where its settings
# live, and ROOT/home and ROOT/out. Sets FLENMARK (the built program) and ROOT.
window_bench_root() {  # build-dir name
  FLENMARK="$(cd "$1/bin" && pwd)/flenmark"
  [ -x "$FLENMARK" ] || { echo "bench: $FLENMARK is missing" >&2; exit 1; }
  local tool
  for tool in xvfb-run xdotool openbox ffmpeg; do
    command -v "$tool" >/dev/null || { echo "bench: $tool is not installed" >&2; exit 1; }
  done
  ROOT=$(mktemp -d "/tmp/flenmark-$2.XXXXXX")
  trap 'rm -rf "$ROOT"' EXIT
  mkdir -p "$ROOT/App/Flenmark" "$ROOT/Data" "$ROOT/home" "$ROOT/out"
  cp "$FLENMARK" "$ROOT/App/Flenmark/flenmark"
}
