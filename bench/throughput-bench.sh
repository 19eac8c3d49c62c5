#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Throughput benchmark (not a test; run by hand). Builds a camera clip whose lens is
# filled with moving noise, so that decoding costs what it does on real footage, and
# times in turns, several rounds:
#   vistorb    vistorb-convert --threads N (the whole job: unwrap, encode, metadata);
#   ffmpeg     the same picture in the same place: the lens square cropped, v360
#              fisheye to equirectangular at Vistorb's width and twice its strip's
#              height (the lens's half of the sphere then as tall as the strip), that
#              half cropped and padded with black to Vistorb's canvas at the strip's
#              rows, libx264 with Vistorb's encoder parameters, default threads
#              (encoder threads N), audio copied. (v360 straight to the whole canvas
#              would fill half of it with picture where Vistorb's strip fills a third,
#              and its encoder would do half as much work again.)
#   floor      libx264 alone with the same parameters and threads, on the very
#              pictures Vistorb's encoder is given (made by vistorb-unwrap-raw), read
#              raw from memory (/dev/shm): what encoding alone costs, the least any
#              converter can take.
# Prints each command's median wall time, CPU time and peak memory (GNU time), and
# the ratios: Vistorb to the floor, ffmpeg to Vistorb (speed-up), Vistorb's memory to
# ffmpeg's. A 1920x1080 and a 3840x2160 clip whose lens is noisy, and a 1920x1080
# clip whose whole picture carries sensor noise (the dark surround too), at 12 Mb/s
# with AAC sound; encoder threads 0 (every core) and 1, each with its peak memory.
# With --before DIR, the vistorb-convert of another build tree (an earlier version)
# runs in the same rounds, so that a change is measured against the same floor.
#
# Usage: bench/throughput-bench.sh [--build DIR] [--keep DIR] [--rounds N]
#          [--sizes "1920x1080 3840x2160"] [--whole-sizes "1920x1080"]
#          [--threads "0 1"] [--seconds S] [--seconds-4k S] [--sampling nearest|linear]
#          [--before DIR]
#   --build DIR     build tree whose bin/ holds the programs (default: build)
#   --keep DIR      keep clips, outputs and logs in DIR; clips already there are reused
#   --rounds N      runs of each command, in turns (default 3)
#   --seconds S     clip length (default 6); --seconds-4k for the 3840x2160 clip
#                   (default 3: its raw pictures take 33 MB each in /dev/shm)
#   --whole-sizes   sizes of the clips with noise over the whole picture ("" for none)
#   --sampling      vistorb-convert's sampling (default nearest)
#   --before DIR    also time DIR/bin/vistorb-convert, shown as "before"
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench_name=throughput-bench
source "$repo/bench/gnu-time.sh"
rounds=3
sizes="1920x1080 3840x2160"
whole_sizes="1920x1080"
thread_counts="0 1"
seconds=6
seconds_4k=3
sampling=nearest
before=""
readonly FPS=30
bench_options=(
  "--rounds rounds a number"
  "--sizes sizes a list"
  "--whole-sizes whole_sizes a list"
  "--threads thread_counts a list"
  "--seconds seconds a number"
  "--seconds-4k seconds_4k a number"
  "--sampling sampling nearest or linear"
  "--before before a folder"
)
read_bench_options "$@"
source "$repo/bench/noisy-clip.sh"

find_floor_programs
sample="$build/bin/vistorb-sample"
command -v ffprobe >/dev/null || die "ffprobe is missing"
[[ -x $sample ]] || die "no $sample: build first (cmake --build --preset default)"
vistorb_args=()
raw_args=()
case $sampling in
  nearest) ;;
  linear) vistorb_args=(--sampling linear); raw_args=(linear) ;;
  *) die "--sampling is nearest or linear, not '$sampling'" ;;
esac

open_work_folder
open_shm_folder

stream_field() {
  ffprobe -v error -select_streams "$2:0" -show_entries "stream=$3" \
    -of default=noprint_wrappers=1:nokey=1 "$1"
}


# The plain vistorb-sample clip the noisy ones are made from: $work/plain-SIZE.mp4.
make_plain_clip() {
  local size=$1 length=$2
  "$sample" --size "$size" --seconds "$length" --fps "$FPS" -o "$work/plain-$size.mp4" \
    2>"$work/sample.log" || { tail -n 20 "$work/sample.log" >&2; die "vistorb-sample failed"; }
}

# The same camera clip with sensor noise over the whole picture, the dark surround
# too, at a camera's 12 Mb/s; its sound AAC.
make_whole_noise_clip() {
  local size=$1 length=$2 clip=$3
  [[ -f $clip ]] && return
  echo "Making the clip with noise over the whole picture, $size, $length s at $FPS fps"
  make_plain_clip "$size" "$length"
  ffmpeg -nostdin -v error -y -i "$work/plain-$size.mp4" \
    -vf "noise=alls=12:allf=t+u,format=yuv420p" -c:v libx264 -b:v 12M -maxrate 12M \
    -bufsize 24M -g 30 -c:a aac -b:a 128k "$clip"
  rm -f "$work/plain-$size.mp4"
}

# LABEL's time against the floor and ffmpeg's, its memory against ffmpeg's.
print_ratios() {
  echo "$1 / floor: $(ratio "$(measure "$1" wall)" "$(measure floor wall)")" \
    "  ffmpeg / $1 (speed-up): $(ratio "$(measure ffmpeg wall)" "$(measure "$1" wall)")" \
    "  $1 memory / ffmpeg's: $(ratio "$(measure "$1" mem)" "$(measure ffmpeg mem)")"
}

# One clip at one encoder thread count: three commands in turns, then the table.
bench_one() {
  local size=$1 threads=$2 clip=$3
  local width=${size%x*} height=${size#*x}
  local tag
  tag="$(basename "$clip" .mp4)-t$threads"
  local bit_rate
  bit_rate=$(stream_field "$clip" v bit_rate)

  # The encoder's pictures, once per clip; then Vistorb once, to warm the caches.
  local raw="$shm/unwrapped-$(basename "$clip" .mp4).yuv"
  [[ -f $raw ]] || "$unwrap_raw" "$clip" "$raw" "${raw_args[@]}" >"$shm/size" ||
    die "vistorb-unwrap-raw failed"
  local out_width out_height strip_top strip_height
  out_width=$(head -n 1 "$shm/size" | cut -dx -f1)
  out_height=$(head -n 1 "$shm/size" | cut -dx -f2)
  read -r _ strip_top strip_height < <(sed -n 2p "$shm/size")
  timed_in_work "vistorb-$tag-warm" "$convert" --threads "$threads" "${vistorb_args[@]}" -q -y \
    -o "$work/vistorb-$tag.mp4" "$clip"

  # Vistorb's encoder: bit rate of the input stream, GOP 12 and no B-frames (the
  # decoder context's defaults), me_range 32, qmin 10, qmax 30, max_qdiff 4, qcompress 0.
  local x264=(-c:v libx264 -pix_fmt yuv420p -threads "$threads" -b:v "$bit_rate" -g 12 -bf 0
    -me_range 32 -qmin 10 -qmax 30 -qdiff 4 -qcomp 0)
  local side=$height
  local filter="crop=$side:$side:$(((width - side) / 2)):0"
  filter+=",v360=input=fisheye:output=equirect:ih_fov=180:iv_fov=180:pitch=-90"
  filter+=":interp=$sampling:w=$out_width:h=$((2 * strip_height))"
  filter+=",crop=$out_width:$strip_height:0:0,pad=$out_width:$out_height:0:$strip_top"

  measures=()
  for ((round = 1; round <= rounds; round++)); do
    timed_in_work "vistorb-$tag" "$convert" --threads "$threads" "${vistorb_args[@]}" -q -y \
      -o "$work/vistorb-$tag.mp4" "$clip"
    add_run vistorb "vistorb-$tag"
    if [[ -n $before_convert ]]; then
      timed_in_work "before-$tag" "$before_convert" --threads "$threads" "${vistorb_args[@]}" -q -y \
        -o "$work/before-$tag.mp4" "$clip"
      add_run before "before-$tag"
    fi
    timed_in_work "ffmpeg-$tag" ffmpeg -nostdin -hide_banner -y -i "$clip" -map 0 -vf "$filter" \
      "${x264[@]}" -c:a copy "$work/ffmpeg-$tag.mp4"
    add_run ffmpeg "ffmpeg-$tag"
    timed_in_work "floor-$tag" ffmpeg -nostdin -hide_banner -y -f rawvideo -pix_fmt yuv420p \
      -s "${out_width}x${out_height}" -r "$FPS" -i "$raw" "${x264[@]}" "$work/floor-$tag.mp4"
    add_run floor "floor-$tag"
  done

  echo
  echo "== $(basename "$clip"): $size input, output ${out_width}x${out_height}, encoder threads $threads," \
    "video bit rate $bit_rate b/s, medians of $rounds rounds"
  print_header
  local label
  for label in vistorb ${before_convert:+before} ffmpeg floor; do print_row "$label"; done
  print_ratios vistorb
  [[ -z $before_convert ]] || print_ratios before
}

for size in $sizes; do
  length=$seconds
  [[ $size == 3840x2160 ]] && length=$seconds_4k
  clip="$work/noisy-$size-${length}s.mp4"
  make_noisy_clip "$size" "$length" "$FPS" "$clip"
  for threads in $thread_counts; do
    bench_one "$size" "$threads" "$clip"
  done
  rm -f "$shm/unwrapped-$(basename "$clip" .mp4).yuv" "$shm/size"
done
for size in $whole_sizes; do
  clip="$work/whole-noise-$size-${seconds}s.mp4"
  make_whole_noise_clip "$size" "$seconds" "$clip"
  for threads in $thread_counts; do
    bench_one "$size" "$threads" "$clip"
  done
  rm -f "$shm/unwrapped-$(basename "$clip" .mp4).yuv" "$shm/size"
done
[[ -n $keep ]] && echo "Files and logs kept in $work"
exit 0
