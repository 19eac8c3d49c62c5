#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Parallel conversions benchmark (not run in CI). Generates three camera clips
# (1280x960, lens radius 480, 5 s at 30 fps, AAC audio) with vistorb-sample and
# converts all three with vistorb-convert four times: one at a time (--jobs 1) and
# all at once (--jobs 3), each with the default encoder threads (every core, shared
# between the jobs) and with --threads 1 (the window's one thread). Prints the wall
# and CPU time and the peak memory of every run, the speed-up of --jobs 3 with one
# thread (goal: at least 1.8 on a machine with 4 or more free cores) and that of
# the default over --threads 1.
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

open_work_folder

echo "Generating $INPUTS clips: ${WIDTH}x${HEIGHT}, lens radius $LENS_RADIUS, $CLIP_SECONDS s at $FPS fps"
mkdir -p "$work/clips"
clips=()
for index in $(seq 1 "$INPUTS"); do
  clip="$work/clips/clip-$index.mp4"
  "$sample" --size "${WIDTH}x${HEIGHT}" --radius "$LENS_RADIUS" --seconds "$CLIP_SECONDS" \
    --fps "$FPS" -o "$clip" 2>"$work/sample.log" || die "vistorb-sample failed"
  clips+=("$clip")
done

# "default": no --threads (every core); "1": --threads 1.
for threads in default 1; do
  for jobs in 1 "$INPUTS"; do
    name="jobs-$jobs-threads-$threads"
    thread_option=()
    [[ $threads == default ]] || thread_option=(--threads "$threads")
    echo "Converting with --jobs $jobs ${thread_option[*]:-(default threads)}"
    rm -rf "$work/out-$name"
    timed "$name" "$convert" --quiet --jobs "$jobs" "${thread_option[@]}" -d "$work/out-$name" \
      "${clips[@]}"
    [[ $(find "$work/out-$name" -name '*-360.mp4' | wc -l) == "$INPUTS" ]] ||
      die "--jobs $jobs ${thread_option[*]} did not write $INPUTS outputs"
  done
done

echo
echo "$INPUTS inputs on a machine with $(nproc) cores (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
table_row() { printf '%-28s %9s %9s %15s\n' "$@"; }
table_row "" "wall s" "CPU s" "peak RSS MiB"
for threads in default 1; do
  for jobs in 1 "$INPUTS"; do
    name="jobs-$jobs-threads-$threads"
    table_row "--jobs $jobs --threads $threads" "$(wall_seconds "$name")" "$(cpu_seconds "$name")" \
      "$(peak_mib "$name")"
  done
done
wall() { wall_seconds "jobs-$1-threads-$2"; }
echo "Speed-up of --jobs $INPUTS with --threads 1: $(ratio "$(wall 1 1)" "$(wall "$INPUTS" 1)")" \
  "by wall time (goal: at least 1.8 with 4 or more free cores)"
echo "Speed-up of the default threads over --threads 1: --jobs 1 $(ratio "$(wall 1 1)" \
  "$(wall 1 default)"), --jobs $INPUTS $(ratio "$(wall "$INPUTS" 1)" "$(wall "$INPUTS" default)")"
[[ -n $keep ]] && echo "Files and logs kept in $work"
exit 0
