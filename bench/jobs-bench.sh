#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Parallel conversions benchmark (not run in CI). Generates three camera clips
# (1280x960, lens radius 480, 5 s at 30 fps, AAC audio) with vistorb-sample and
# converts all three with vistorb-convert twice: one at a time (--jobs 1) and all at
# once (--jobs 3), each conversion with one encoder thread as in the window. Prints
# the wall and CPU time of both runs and the speed-up (goal: at least 1.8 on a
# machine with 4 or more free cores).
#
# Usage: bench/jobs-bench.sh [--build DIR] [--keep DIR]
#   --build DIR  build tree whose bin/ holds the programs (default: build)
#   --keep DIR   write the clips, the outputs and the logs into DIR and keep them
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench_name=jobs-bench
source "$repo/bench/gnu-time.sh"
bench_options=()
read_bench_options "$@"

readonly WIDTH=1280 HEIGHT=960 LENS_RADIUS=480 CLIP_SECONDS=5 FPS=30 INPUTS=3

sample="$build/bin/vistorb-sample"
convert="$build/bin/vistorb-convert"
[[ -x /usr/bin/time ]] || die "GNU time is missing (Debian package 'time')"
[[ -x $sample ]] || die "no $sample: build first (cmake --build --preset default)"
[[ -x $convert ]] || die "no $convert: build first (cmake --build --preset default)"

if [[ -n $keep ]]; then
  mkdir -p "$keep"
  work=$(cd "$keep" && pwd)
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

echo "Generating $INPUTS clips: ${WIDTH}x${HEIGHT}, lens radius $LENS_RADIUS, $CLIP_SECONDS s at $FPS fps"
mkdir -p "$work/clips"
clips=()
for index in $(seq 1 "$INPUTS"); do
  clip="$work/clips/clip-$index.mp4"
  "$sample" --size "${WIDTH}x${HEIGHT}" --radius "$LENS_RADIUS" --seconds "$CLIP_SECONDS" \
    --fps "$FPS" -o "$clip" 2>"$work/sample.log" || die "vistorb-sample failed"
  clips+=("$clip")
done

for jobs in 1 "$INPUTS"; do
  echo "Converting with --jobs $jobs"
  rm -rf "$work/out-$jobs"
  timed "jobs-$jobs" "$convert" --quiet --jobs "$jobs" -d "$work/out-$jobs" "${clips[@]}"
  [[ $(find "$work/out-$jobs" -name '*-360.mp4' | wc -l) == "$INPUTS" ]] ||
    die "--jobs $jobs did not write $INPUTS outputs"
done

echo
echo "$INPUTS inputs on a machine with $(nproc) cores (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
table_row() { printf '%-12s %9s %9s %15s\n' "$@"; }
table_row "" "wall s" "CPU s" "peak RSS MiB"
for jobs in 1 "$INPUTS"; do
  table_row "--jobs $jobs" "$(wall_seconds "jobs-$jobs")" "$(cpu_seconds "jobs-$jobs")" \
    "$(peak_mib "jobs-$jobs")"
done
echo "Speed-up of --jobs $INPUTS: $(ratio "$(wall_seconds jobs-1)" "$(wall_seconds "jobs-$INPUTS")")" \
  "by wall time (goal: at least 1.8 with 4 or more free cores)"
[[ -n $keep ]] && echo "Files and logs kept in $work"
exit 0
