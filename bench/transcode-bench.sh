#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Transcode benchmark (not run in CI). Generates one camera clip (1920x1080, lens
# radius 540, 10 s at 30 fps, AAC audio) with vistorb-sample, converts it twice in
# one run and prints wall time, frames per second and peak memory of each, and the
# ratios:
#   a) Vistorb's pipeline (vistorb-transcode-bench: ConvertVideo, default settings,
#      Cylinder), and
#   b) the ffmpeg command doing the nearest comparable job, the same picture in the
#      same place: the lens square cropped, v360 fisheye to equirectangular at
#      Vistorb's width and twice its strip's height, the lens's half cropped and
#      padded to Vistorb's canvas at the strip's rows, libx264 with the parameters of
#      Vistorb's encoder, one thread, audio copied.
#
# Usage: bench/transcode-bench.sh [--build DIR] [--keep DIR]
#   --build DIR  build tree whose bin/ holds the programs (default: build)
#   --keep DIR   write the clip, both outputs and the logs into DIR and keep them
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench_name=transcode-bench
source "$repo/bench/gnu-time.sh"
bench_options=()
read_bench_options "$@"

# The clip.
readonly WIDTH=1920 HEIGHT=1080 LENS_RADIUS=540 CLIP_SECONDS=10 FPS=30

sample="$build/bin/vistorb-sample"
vistorb="$build/bin/vistorb-transcode-bench"
[[ -x /usr/bin/time ]] || die "GNU time is missing (Debian package 'time')"
command -v ffmpeg >/dev/null || die "ffmpeg is missing"
command -v ffprobe >/dev/null || die "ffprobe is missing"
[[ -x $sample ]] || die "no $sample: build first (cmake --build --preset default)"
[[ -x $vistorb ]] || die "no $vistorb: build first; bench/transcode.cmake must be included from bench/CMakeLists.txt"

open_work_folder

# A field of the first stream of a type: stream_field FILE v|a FIELD
stream_field() {
  ffprobe -v error -select_streams "$2:0" -count_packets -show_entries "stream=$3" \
    -of default=noprint_wrappers=1:nokey=1 "$1"
}

echo "Generating the clip: ${WIDTH}x${HEIGHT}, lens radius $LENS_RADIUS, $CLIP_SECONDS s at $FPS fps, AAC audio"
clip="$work/clip.mp4"
"$sample" --size "${WIDTH}x${HEIGHT}" --radius "$LENS_RADIUS" --seconds "$CLIP_SECONDS" \
  --fps "$FPS" -o "$clip" 2>"$work/sample.log" || {
  tail -n 20 "$work/sample.log" >&2
  die "vistorb-sample failed"
}
input_frames=$(stream_field "$clip" v nb_read_packets)
input_bit_rate=$(stream_field "$clip" v bit_rate)

echo "Converting with Vistorb's pipeline"
timed vistorb "$vistorb" "$clip" "$work/vistorb.mp4"
out_width=$(stream_field "$work/vistorb.mp4" v width)
out_height=$(stream_field "$work/vistorb.mp4" v height)
# The strip's rows in the canvas, as vistorb-unwrap-raw reports them.
read -r _ strip_top strip_height < <("$build/bin/vistorb-unwrap-raw" "$clip" /dev/null | sed -n 2p)

# Vistorb's encoder: bit rate, GOP size and B-frames from the decoder's context
# (the stream's bit rate, the library's defaults 12 and 0), me_range 32, qmin 10,
# qmax 30, max_qdiff 4, qcompress 0, one thread; the decoder runs on one thread too.
# The lens square of the clip is the disc's bounding square.
side=$((2 * LENS_RADIUS))
lens_x=$((WIDTH / 2 - LENS_RADIUS))
lens_y=$((HEIGHT / 2 - LENS_RADIUS))
filter="crop=$side:$side:$lens_x:$lens_y"
filter+=",v360=input=fisheye:output=equirect:ih_fov=180:iv_fov=180:pitch=-90"
filter+=":interp=nearest:w=$out_width:h=$((2 * strip_height))"
filter+=",crop=$out_width:$strip_height:0:0,pad=$out_width:$out_height:0:$strip_top"
echo "Converting with ffmpeg: v360 fisheye to equirectangular, placed at the strip's rows of ${out_width}x${out_height}"
timed ffmpeg ffmpeg -nostdin -hide_banner -y -filter_threads 1 -threads 1 -i "$clip" \
  -map 0 -vf "$filter" \
  -c:v libx264 -pix_fmt yuv420p -threads 1 -b:v "$input_bit_rate" -g 12 -bf 0 \
  -me_range 32 -qmin 10 -qmax 30 -qdiff 4 -qcomp 0 \
  -c:a copy "$work/ffmpeg.mp4"

vistorb_frames=$(stream_field "$work/vistorb.mp4" v nb_read_packets)
ffmpeg_frames=$(stream_field "$work/ffmpeg.mp4" v nb_read_packets)
vistorb_seconds=$(wall_seconds vistorb)
ffmpeg_seconds=$(wall_seconds ffmpeg)
vistorb_cpu=$(cpu_seconds vistorb)
ffmpeg_cpu=$(cpu_seconds ffmpeg)
vistorb_mib=$(peak_mib vistorb)
ffmpeg_mib=$(peak_mib ffmpeg)

fps() { awk -v frames="$1" -v seconds="$2" 'BEGIN { printf "%.1f", (seconds > 0 ? frames / seconds : 0) }'; }

echo
echo "Input: $input_frames frames of ${WIDTH}x${HEIGHT}; output ${out_width}x${out_height}, video bit rate $input_bit_rate b/s"
table_row() { printf '%-22s %9s %9s %12s %15s %12s\n' "$@"; }
table_row "" "wall s" "CPU s" "frames/s" "peak RSS MiB" "frames out"
table_row "Vistorb pipeline" "$vistorb_seconds" "$vistorb_cpu" \
  "$(fps "$input_frames" "$vistorb_seconds")" "$vistorb_mib" "$vistorb_frames"
table_row "ffmpeg v360 + libx264" "$ffmpeg_seconds" "$ffmpeg_cpu" \
  "$(fps "$input_frames" "$ffmpeg_seconds")" "$ffmpeg_mib" "$ffmpeg_frames"
echo "Speed: Vistorb is $(ratio "$ffmpeg_seconds" "$vistorb_seconds") times as fast as ffmpeg" \
  "by wall time, $(ratio "$ffmpeg_cpu" "$vistorb_cpu") by CPU time (goal: at least 1.3)"
echo "Peak memory: Vistorb uses $(ratio "$vistorb_mib" "$ffmpeg_mib") of ffmpeg's (goal: below 1)"
[[ -n $keep ]] && echo "Files and logs kept in $work"
exit 0
