# What the probe benchmarks share (sourced, from the repository root): the benchmark program
# and a scratch folder of short files of five kinds.
BUILD=${BUILD:-build-bench}
FFMPEG=${FFMPEG:-$(command -v ffmpeg)}

# Builds bench_probe into PROG.
build_bench_probe() {
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFLENMARK_GUI=OFF \
    -DFLENMARK_TESTS=OFF -DFLENMARK_BENCH=ON >/dev/null
  if cmake --build "$BUILD" --target bench_probe >/dev/null 2>&1; then
    PROG="$BUILD/bin/bench_probe"
  else
    # Without the benchmark target: link the program by hand.
    cmake --build "$BUILD" --target flenmark_encoder >/dev/null
    PROG="$BUILD/bench_probe"
    c++ -std=c++20 -O2 -Isrc bench/probe/bench_probe.cpp "$BUILD/lib/libflenmark_encoder.a" \
      "$BUILD/lib/libflenmark_foundation.a" -o "$PROG"
  fi
}

# COUNT files in WORK (a scratch folder removed on exit), named "clip N.ext", listed in FILES.
make_probe_files() {  # count
  WORK=$(mktemp -d)
  trap 'rm -rf "$WORK"' EXIT
  "$FFMPEG" -v error -f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -f lavfi \
    -i sine=sample_rate=44100:duration=1 -c:v libx264 -c:a aac -shortest "$WORK/k0.mp4"
  "$FFMPEG" -v error -f lavfi -i sine=sample_rate=22050:duration=1 "$WORK/k1.wav"
  "$FFMPEG" -v error -f lavfi -i sine=sample_rate=44100:duration=1 -c:a libmp3lame "$WORK/k2.mp3"
  "$FFMPEG" -v error -f lavfi -i testsrc=size=160x120:rate=15:duration=1 -c:v libvpx "$WORK/k3.webm"
  "$FFMPEG" -v error -f lavfi -i testsrc=size=160x120:rate=25:duration=1 -c:v mpeg4 "$WORK/k4.avi"
  FILES=()
  local i k src dst
  for i in $(seq 0 $(($1 - 1))); do
    k=$((i % 5))
    src=$(ls "$WORK"/k$k.*)
    dst="$WORK/clip $i.${src##*.}"
    cp "$src" "$dst"
    FILES+=("$dst")
  done
}

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
