#!/usr/bin/env bash
# Probing many files: one encoder start per file against several files per start
# (Ffmpeg_ProbeMany, up to 32 inputs a start), both on one thread, alternated, medians.
# Prints the time per file of each and the ratio chunked / one per file.
# Run from anywhere:  bash bench/probe/chunks.sh [ROUNDS] [FILES]
set -euo pipefail
cd "$(dirname "$0")/../.."
ROUNDS=${1:-5}
COUNT=${2:-200}
# shellcheck source=common.sh
source bench/probe/common.sh
build_bench_probe
make_probe_files "$COUNT"

run() {
  "$PROG" --ffmpeg "$FFMPEG" "$@" "${FILES[@]}" | sed -n 's/.*failed=0 total_ns=\([0-9]*\).*/\1/p'
}

# Warm the caches, then alternate the two so that machine load hits both alike.
run >/dev/null
run --chunked >/dev/null
single=()
chunked=()
for r in $(seq 1 "$ROUNDS"); do
  t=$(run)
  [ -n "$t" ] || { echo "one probe per file failed" >&2; exit 1; }
  single+=("$t")
  t=$(run --chunked)
  [ -n "$t" ] || { echo "chunked probe failed" >&2; exit 1; }
  chunked+=("$t")
done
ms=$(median "${single[@]}")
mc=$(median "${chunked[@]}")
LC_ALL=C awk -v s="$ms" -v c="$mc" -v n=${#FILES[@]} -v r="$ROUNDS" 'BEGIN {
  printf "%d files, %d rounds (medians)\n", n, r
  printf "one start per file: %.2f ms per file\n", s / n / 1e6
  printf "chunked:            %.2f ms per file\n", c / n / 1e6
  printf "ratio chunked / one per file: %.3f\n", c / s
}'
