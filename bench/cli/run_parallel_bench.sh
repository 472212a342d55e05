#!/usr/bin/env bash
# Several files at once: flenmark-cli with its default --jobs against the same single-file
# encoder commands
#   (a) run one after another from a shell loop, and
#   (b) run N at a time with `xargs -P N` (N = the online cores),
# and against (c) an in-process converter that runs the whole batch in one process (Debian's
# soundconverter, GStreamer, installed here when missing and this runs as root; skipped
# otherwise), on 30 and 24 WAV files of 1.5 s, 8 WAV files of 30 s and 4 of 90 s (48 kHz
# stereo) converted to MP3 at 160 kb/s. flenmark-cli converts short files several per encoder start; its time with
# --no-grouping (one start per file) is shown beside it. And adding 200 short files
# (flenmark-cli --dry-run, which probes every file as the window does) against `ffmpeg -i` on
# each file (a) one after another and (b) N at a time. Every contender does what flenmark-cli
# does per file: the probe ("ffmpeg -i FILE"), the conversion with the argument text that
# --dry-run prints, into a temporary file of its own, and the move to the final name. The
# contenders alternate REPS times; the script prints the median of each and the ratios
# (targets: converting cli / (b) <= 1.1, and for 30 short files <= 0.5; cli / (c) <= 1; adding
# cli / (b) <= 0.3, which needs several files probed per encoder start).
#
#   bench/cli/run_parallel_bench.sh [BUILD_DIR] [REPS]
set -euo pipefail
BUILD=${1:-build}
REPS=${2:-5}
CLI="$(cd "$BUILD/bin" && pwd)/flenmark-cli"
[ -x "$CLI" ] || { echo "bench: $CLI is missing" >&2; exit 1; }
N=$(nproc)
WORK=$(mktemp -d /tmp/flenmark-pbench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
CONFIG="$WORK/none.xml"
if ! command -v soundconverter >/dev/null && [ "$(id -u)" = 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq soundconverter \
    gstreamer1.0-plugins-ugly >/dev/null 2>&1 || true
fi
SOUNDCONVERTER=$(command -v soundconverter || true)
export XDG_CACHE_HOME="$WORK/cache"  # the encoder's capabilities, found once and kept here

now() { date +%s.%N; }
median() { sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN {print b - a}'; }

make_inputs() {  # folder count duration
  mkdir -p "$1"
  ffmpeg -hide_banner -loglevel error -y -f lavfi \
    -i "sine=frequency=440:sample_rate=48000:duration=$3" -ac 2 "$1/seed.wav"
  for i in $(seq 1 "$2"); do cp "$1/seed.wav" "$1/clip$i.wav"; done
  rm "$1/seed.wav"
}

# One shell command per file: probe, convert into its own temporary file, move without replacing.
make_commands() {  # plan out_dir files... > commands
  local plan=$1 out=$2 k=0 f target args
  shift 2
  exec 3<"$plan"
  for f in "$@"; do
    k=$((k + 1))
    IFS= read -r target <&3
    IFS= read -r args <&3
    args=${args//_flmk_output.tmp/_direct_$k.tmp}
    printf 'ffmpeg -i "%s" >/dev/null 2>&1; ffmpeg %s >/dev/null 2>&1 && mv -n "%s" "%s"\n' \
      "$f" "$args" "$out/_direct_$k.tmp" "$target"
  done
  exec 3<&-
}

declare -A TIMES

run() {  # contender command...
  local name=$1 t0 t1
  shift
  t0=$(now)
  "$@" >/dev/null 2>&1 || true
  t1=$(now)
  TIMES[$name]+="$(seconds "$t0" "$t1") "
}

bench_convert() {  # label files...
  local label=$1
  shift
  local out="$WORK/out" plan="$WORK/plan" cmds="$WORK/commands"
  rm -rf "$out"
  # The single-file commands: one start per file.
  "$CLI" --config "$CONFIG" --format MP3 -o "$out" --dry-run --no-grouping "$@" |
    sed 's/^  //' >"$plan"
  make_commands "$plan" "$out" "$@" >"$cmds"
  TIMES=()
  for rep in $(seq 1 "$REPS"); do
    rm -rf "$out" && mkdir -p "$out"
    run cli "$CLI" --config "$CONFIG" --format MP3 -o "$out" --quiet "$@"
    rm -rf "$out" && mkdir -p "$out"
    run cli1 "$CLI" --config "$CONFIG" --format MP3 -o "$out" --quiet --no-grouping "$@"
    rm -rf "$out" && mkdir -p "$out"
    run seq bash "$cmds"
    rm -rf "$out" && mkdir -p "$out"
    run xargs xargs -P "$N" -d '\n' -I CMD bash -c CMD <"$cmds"
    if [ -n "$SOUNDCONVERTER" ]; then
      rm -rf "$out" && mkdir -p "$out"
      run sc "$SOUNDCONVERTER" -b -f mp3 -m cbr -q 160 -o "$out" "$@"
    fi
  done
  local c c1 s x g="-"
  c=$(printf '%s\n' ${TIMES[cli]} | median)
  c1=$(printf '%s\n' ${TIMES[cli1]} | median)
  s=$(printf '%s\n' ${TIMES[seq]} | median)
  x=$(printf '%s\n' ${TIMES[xargs]} | median)
  [ -n "$SOUNDCONVERTER" ] && g=$(printf '%s\n' ${TIMES[sc]} | median)
  printf '%-26s flenmark-cli %6.2f s (--no-grouping %6.2f s)  (a) one after another %6.2f s  (b) xargs -P %d %6.2f s  (c) soundconverter %s s\n' \
    "$label" "$c" "$c1" "$s" "$N" "$x" "$g"
  printf '%-26s ratio cli/(a) %.3f   cli/(b) %.3f   cli/(c) %s\n' "" \
    "$(awk -v a="$c" -v b="$s" 'BEGIN {print a / b}')" "$(awk -v a="$c" -v b="$x" 'BEGIN {print a / b}')" \
    "$([ "$g" = - ] && echo - || awk -v a="$c" -v b="$g" 'BEGIN {printf "%.3f", a / b}')"
}

probe_loop() {
  local f
  for f in "$@"; do ffmpeg -i "$f" >/dev/null 2>&1 || true; done
}

probe_parallel() {
  printf '%s\0' "$@" | xargs -0 -P "$N" -I F sh -c 'ffmpeg -i "$1" >/dev/null 2>&1; true' sh F
}

bench_adding() {  # label files...
  local label=$1
  shift
  TIMES=()
  for rep in $(seq 1 "$REPS"); do
    run cli "$CLI" --config "$CONFIG" --format MP3 -o "$WORK/out" --dry-run "$@"
    run seq probe_loop "$@"
    run xargs probe_parallel "$@"
  done
  local c s x
  c=$(printf '%s\n' ${TIMES[cli]} | median)
  s=$(printf '%s\n' ${TIMES[seq]} | median)
  x=$(printf '%s\n' ${TIMES[xargs]} | median)
  printf '%-26s flenmark-cli --dry-run %6.2f s  ffmpeg -i (a) one after another %6.2f s  (b) xargs -P %d %6.2f s\n' \
    "$label" "$c" "$s" "$N" "$x"
  printf '%-26s ratio cli/(a) %.3f   cli/(b) %.3f (target <= 0.3)\n' "" \
    "$(awk -v a="$c" -v b="$s" 'BEGIN {print a / b}')" "$(awk -v a="$c" -v b="$x" 'BEGIN {print a / b}')"
}

echo '<!-- Flenmark: Configuration File -->' >"$CONFIG"
make_inputs "$WORK/short30" 30 1.5
make_inputs "$WORK/short" 24 1.5
make_inputs "$WORK/long" 8 30
make_inputs "$WORK/longer" 4 90
make_inputs "$WORK/many" 200 0.2
# Warm the caches (the encoder's capabilities, the page cache).
"$CLI" --config "$CONFIG" --format MP3 -o "$WORK/out" --dry-run "$WORK"/many/*.wav >/dev/null
echo "$N cores; medians of $REPS alternating runs each; default --jobs of flenmark-cli for MP3: $N"
bench_convert "30 x 1.5 s WAV -> MP3" "$WORK"/short30/*.wav
bench_convert "24 x 1.5 s WAV -> MP3" "$WORK"/short/*.wav
bench_convert "8 x 30 s WAV -> MP3" "$WORK"/long/*.wav
# Too long to share a start: flenmark-cli and --no-grouping run the same commands.
bench_convert "4 x 90 s WAV -> MP3" "$WORK"/longer/*.wav
bench_adding "adding 200 files" "$WORK"/many/*.wav
