#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The fixed cost of one file (not a test; run by hand): a one-picture camera clip (a
# noisy lens, with its sound) converted by vistorb-convert with the default threads,
# against the floor, x264 alone with Vistorb's encoder parameters and default threads
# on the one picture Vistorb's encoder is given (vistorb-unwrap-raw, read raw from
# /dev/shm), and against the peer, ffmpeg's same-area chain (bench/throughput-bench.sh).
# In turns, many rounds (each run is short); prints the medians and the differences to
# the floor. With --before DIR, DIR/bin/vistorb-convert runs in the same rounds.
#
# Usage: bench/one-picture-bench.sh [--build DIR] [--keep DIR] [--rounds N] [--size WxH]
#          [--before DIR]
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench_name=one-picture-bench
source "$repo/bench/gnu-time.sh"
rounds=15
size=1920x1080
before=""
readonly FPS=30
bench_options=(
  "--rounds rounds a number"
  "--size size WIDTHxHEIGHT"
  "--before before a folder"
)
read_bench_options "$@"
source "$repo/bench/noisy-clip.sh"

find_floor_programs

open_work_folder
open_shm_folder

longer="$work/noisy-$size-1s.mp4"
make_noisy_clip "$size" 1 "$FPS" "$longer"
clip="$work/one-picture-$size.mp4"
[[ -f $clip ]] || ffmpeg -nostdin -v error -y -i "$longer" -frames:v 1 -c:v libx264 -crf 25 \
  -c:a copy -t 0.04 "$clip"
bit_rate=$(ffprobe -v error -select_streams v:0 -show_entries stream=bit_rate \
  -of default=noprint_wrappers=1:nokey=1 "$clip")
[[ $bit_rate =~ ^[0-9]+$ ]] || bit_rate=12000000
raw="$shm/unwrapped.yuv"
"$unwrap_raw" "$clip" "$raw" >"$shm/size" || die "vistorb-unwrap-raw failed"
out_size=$(head -n 1 "$shm/size")
read -r _ strip_top strip_height < <(sed -n 2p "$shm/size")
width=${size%x*} height=${size#*x}
out_width=${out_size%x*} out_height=${out_size#*x}

x264=(-c:v libx264 -pix_fmt yuv420p -b:v "$bit_rate" -g 12 -bf 0 -me_range 32 -qmin 10
  -qmax 30 -qdiff 4 -qcomp 0)
peer="crop=$height:$height:$(((width - height) / 2)):0"
peer+=",v360=input=fisheye:output=equirect:ih_fov=180:iv_fov=180:pitch=-90:interp=nearest"
peer+=":w=$out_width:h=$((2 * strip_height)),crop=$out_width:$strip_height:0:0"
peer+=",pad=$out_width:$out_height:0:$strip_top"

labels=(vistorb ${before_convert:+before} floor ffmpeg)
run() {
  case $1 in
    vistorb) timed_in_work "$1" "$convert" -q -y -o "$work/vistorb.mp4" "$clip" ;;
    before) timed_in_work "$1" "$before_convert" -q -y -o "$work/before.mp4" "$clip" ;;
    floor)
      timed_in_work "$1" ffmpeg -nostdin -hide_banner -y -f rawvideo -pix_fmt yuv420p \
        -s "$out_size" -r "$FPS" -i "$raw" "${x264[@]}" "$work/floor.mp4"
      ;;
    ffmpeg)
      timed_in_work "$1" ffmpeg -nostdin -hide_banner -y -i "$clip" -map 0 -vf "$peer" \
        "${x264[@]}" -c:a copy "$work/ffmpeg.mp4"
      ;;
  esac
}

for label in "${labels[@]}"; do run "$label"; done  # warms the caches
measures=()
for ((round = 1; round <= rounds; round++)); do
  for label in "${labels[@]}"; do
    run "$label"
    add_run "$label" "$label"
  done
done

echo
echo "== $(basename "$clip"): one $size picture, output $out_size, default threads," \
  "medians of $rounds rounds"
print_header
for label in "${labels[@]}"; do print_row "$label"; done
for label in vistorb ${before_convert:+before} ffmpeg; do
  echo "$label - floor: $(awk -v a="$(measure "$label" wall)" -v b="$(measure floor wall)" \
    'BEGIN { printf "%+.3f s", a - b }')"
done
[[ -n $keep ]] && echo "Files and logs kept in $work"
exit 0
