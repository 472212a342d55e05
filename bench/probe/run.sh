#!/usr/bin/env bash
# Probe benchmark: the time Flenmark needs to probe 100 small media files, as a ratio to
# running `ffmpeg -i` on the same files from a plain shell loop (target: ratio <= 1.05).
# Run from the repository root or from bench/:  bash bench/probe/run.sh  [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
ROUNDS=${1:-3}
# shellcheck source=common.sh
source bench/probe/common.sh
build_bench_probe
make_probe_files 100

shell_loop() {
  local start end
  start=$(date +%s%N)
  for f in "${FILES[@]}"; do "$FFMPEG" -i "$f" >/dev/null 2>&1 || true; done
  end=$(date +%s%N)
  echo $((end - start))
}
flenmark_run() {
  "$PROG" --ffmpeg "$FFMPEG" "${FILES[@]}" | sed -n 's/.*failed=0 total_ns=\([0-9]*\).*/\1/p'
}

# Warm the caches, then alternate the two so that machine load hits both alike.
shell_loop >/dev/null
flenmark_run >/dev/null
base=()
ours=()
for r in $(seq 1 "$ROUNDS"); do
  base+=("$(shell_loop)")
  t=$(flenmark_run)
  [ -n "$t" ] || { echo "bench_probe failed" >&2; exit 1; }
  ours+=("$t")
done
mb=$(median "${base[@]}")
mo=$(median "${ours[@]}")
LC_ALL=C awk -v b="$mb" -v o="$mo" -v n=${#FILES[@]} 'BEGIN {
  printf "probe: %.2f ms per file; ffmpeg -i from a shell loop: %.2f ms per file\n", o / n / 1e6, b / n / 1e6
  printf "ratio %.3f (target <= 1.05)\n", o / b
}'
