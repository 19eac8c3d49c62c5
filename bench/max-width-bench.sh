#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# --max-width benchmark (not a test; run by hand): a 4K camera clip whose lens is
# filled with moving noise, converted with --max-width 4096, against the floor: x264
# alone with Vistorb's encoder parameters and threads on the very pictures Vistorb's
# encoder is given (made by vistorb-unwrap-raw, read raw from /dev/shm). In turns,
# several rounds; prints each command's median wall time, CPU time and peak memory, and
# the ratio to the floor. With --before DIR, the vistorb-convert of another build tree
# runs in the same rounds.
#
# Usage: bench/max-width-bench.sh [--build DIR] [--keep DIR] [--rounds N] [--seconds S]
#          [--size WxH] [--max-width N] [--threads "0 1"] [--sampling nearest|linear]
#          [--before DIR]
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench_name=max-width-bench
source "$repo/bench/gnu-time.sh"
rounds=3
seconds=3
size=3840x2160
max_width=4096
thread_counts="0"
sampling=nearest
before=""
readonly FPS=30
bench_options=(
  "--rounds rounds a number"
  "--seconds seconds a number"
  "--size size WIDTHxHEIGHT"
  "--max-width max_width a number"
  "--threads thread_counts a list"
  "--sampling sampling nearest or linear"
  "--before before a folder"
)
read_bench_options "$@"
source "$repo/bench/noisy-clip.sh"

find_floor_programs
vistorb_args=(--max-width "$max_width" --sampling "$sampling")
raw_args=(--max-width "$max_width")
[[ $sampling == linear ]] && raw_args+=(linear)

open_work_folder
open_shm_folder

clip="$work/noisy-$size-${seconds}s.mp4"
make_noisy_clip "$size" "$seconds" "$FPS" "$clip"
bit_rate=$(ffprobe -v error -select_streams v:0 -show_entries stream=bit_rate \
  -of default=noprint_wrappers=1:nokey=1 "$clip")
raw="$shm/unwrapped.yuv"
"$unwrap_raw" "$clip" "$raw" "${raw_args[@]}" >"$shm/size" || die "vistorb-unwrap-raw failed"
out_size=$(head -n 1 "$shm/size")

for threads in $thread_counts; do
  # Vistorb's encoder: the input's bit rate, GOP 12 and no B-frames, me_range 32, qmin
  # 10, qmax 30, max_qdiff 4, qcompress 0.
  x264=(-c:v libx264 -pix_fmt yuv420p -threads "$threads" -b:v "$bit_rate" -g 12 -bf 0
    -me_range 32 -qmin 10 -qmax 30 -qdiff 4 -qcomp 0)
  timed_in_work "warm-t$threads" "$convert" --threads "$threads" "${vistorb_args[@]}" -q -y \
    -o "$work/vistorb.mp4" "$clip"
  measures=()
  for ((round = 1; round <= rounds; round++)); do
    timed_in_work "vistorb-t$threads" "$convert" --threads "$threads" "${vistorb_args[@]}" \
      -q -y -o "$work/vistorb.mp4" "$clip"
    add_run vistorb "vistorb-t$threads"
    if [[ -n $before_convert ]]; then
      timed_in_work "before-t$threads" "$before_convert" --threads "$threads" \
        "${vistorb_args[@]}" -q -y -o "$work/before.mp4" "$clip"
      add_run before "before-t$threads"
    fi
    timed_in_work "floor-t$threads" ffmpeg -nostdin -hide_banner -y -f rawvideo \
      -pix_fmt yuv420p -s "$out_size" -r "$FPS" -i "$raw" "${x264[@]}" "$work/floor.mp4"
    add_run floor "floor-t$threads"
  done
  echo
  echo "== $(basename "$clip"): $size input, --max-width $max_width (output $out_size)," \
    "$sampling, encoder threads $threads, medians of $rounds rounds"
  print_header
  for label in vistorb ${before_convert:+before} floor; do print_row "$label"; done
  echo "vistorb / floor: $(ratio "$(measure vistorb wall)" "$(measure floor wall)")"
  [[ -z $before_convert ]] ||
    echo "before / floor: $(ratio "$(measure before wall)" "$(measure floor wall)")"
done
[[ -n $keep ]] && echo "Files and logs kept in $work"
exit 0
