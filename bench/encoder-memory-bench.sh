#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Encoder memory benchmark (not a test; run by hand): the peak memory (GNU time's
# maximum resident set) of whole vistorb-convert runs at three picture sizes and
# several encoder thread counts, for x264 and x265. The table of
# plan/EncoderMemoryPlan.cpp comes from its output: per size, the fixed part
# and the cost of one more thread, by a straight-line fit over the thread counts.
#
# Usage: bench/encoder-memory-bench.sh [--build DIR] [--keep DIR] [--threads "1 4 8 16"]
#          [--codecs "h264 hevc"] [--radii "270 540 1080"]
#   Lens radius R gives a camera picture of (32R/9) x 2R and a canvas of about
#   6.28R x 3R: 270 -> 1696 x 810, 540 -> 3392 x 1620, 1080 -> 6784 x 3240.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench_name=encoder-memory-bench
source "$repo/bench/gnu-time.sh"
thread_counts="1 4 8 16"
codecs="h264 hevc"
radii="270 540 1080"
bench_options=(
  "--threads thread_counts a list"
  "--codecs codecs a list"
  "--radii radii a list"
)
read_bench_options "$@"

sample="$build/bin/vistorb-sample"
convert="$build/bin/vistorb-convert"
[[ -x /usr/bin/time ]] || die "GNU time is missing (Debian package 'time')"
[[ -x $sample && -x $convert ]] || die "build first (cmake --build --preset default)"
open_work_folder

printf '%-6s %-6s %8s %10s\n' codec radius threads "peak MiB"
for radius in $radii; do
  clip="$work/clip-$radius.mp4"
  # 90 frames: more than x264's look-ahead and frame threads hold at once.
  [[ -f $clip ]] || "$sample" --size "$((radius * 32 / 9 / 2 * 2))x$((radius * 2))" \
    --radius "$radius" --frames 90 -o "$clip" 2>/dev/null || die "vistorb-sample failed"
  for codec in $codecs; do
    for threads in $thread_counts; do
      name="$codec-$radius-t$threads"
      (cd "$work" && timed "$name" "$convert" --codec "$codec" --threads "$threads" -q -y \
        -o "$work/$name.mp4" "$clip")
      printf '%-6s %-6s %8s %10s\n' "$codec" "$radius" "$threads" "$(peak_mib "$name")"
    done
  done
done
