#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Batch benchmark (not a test; run by hand): one batch of camera clips (a noisy lens,
# copies of one clip under their own names) converted in every way a user could
# start it, in turns, several rounds:
#   jobs-N        vistorb-convert --jobs N, and --jobs 1 and --jobs 2N beside it;
#   default       vistorb-convert without --jobs;
#   parallel      N vistorb-convert processes at once under GNU parallel, every core
#                 each (the default threads);
#   parallel-share  the same, each held to its share of the cores (--threads C/N);
#   floor         N x264 processes at once under GNU parallel, default threads, on the
#                 very pictures Vistorb's encoder is given (vistorb-unwrap-raw, read
#                 raw from /dev/shm): what encoding the batch alone costs.
# Prints each way's median wall time, CPU time and peak memory, and its ratio to the
# floor and to --jobs N. The memory is that of the whole machine, sampled ten times a
# second (MemAvailable): GNU time sees one process, and parallel's runs are several.
# With --before DIR, DIR/bin/vistorb-convert --jobs N runs in the same rounds.
#
# Usage: bench/batch-bench.sh [--build DIR] [--keep DIR] [--rounds N] [--clips N]
#          [--jobs N] [--size WxH] [--seconds S] [--before DIR]
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench_name=batch-bench
source "$repo/bench/gnu-time.sh"
rounds=3
clips=6
jobs=3
size=1920x1080
seconds=4
before=""
readonly FPS=30
bench_options=(
  "--rounds rounds a number"
  "--clips clips a number"
  "--jobs jobs a number"
  "--size size WIDTHxHEIGHT"
  "--seconds seconds a number"
  "--before before a folder"
)
read_bench_options "$@"
source "$repo/bench/noisy-clip.sh"

find_floor_programs
command -v parallel >/dev/null || die "GNU parallel is missing (Debian package 'parallel')"

open_work_folder
open_shm_folder

clip="$work/noisy-$size-${seconds}s.mp4"
make_noisy_clip "$size" "$seconds" "$FPS" "$clip"
mkdir -p "$work/batch"
batch=()
for ((index = 1; index <= clips; index++)); do
  ln -f "$clip" "$work/batch/clip-$index.mp4"
  batch+=("$work/batch/clip-$index.mp4")
done
bit_rate=$(ffprobe -v error -select_streams v:0 -show_entries stream=bit_rate \
  -of default=noprint_wrappers=1:nokey=1 "$clip")
raw="$shm/unwrapped.yuv"
"$unwrap_raw" "$clip" "$raw" >"$shm/size" || die "vistorb-unwrap-raw failed"
out_size=$(head -n 1 "$shm/size")
share=$((($(nproc) + jobs - 1) / jobs))

available_kib() { awk '/^MemAvailable:/ { print $2 }' /proc/meminfo; }

# timed_batch NAME COMMAND...: the command under GNU time in a fresh output folder,
# while the machine's least available memory is sampled; NAME.mem holds the MiB it
# took beyond what was in use before.
timed_batch() {
  local name=$1
  shift
  rm -rf "$work/out-$name"
  mkdir -p "$work/out-$name"
  local before_kib
  before_kib=$(available_kib)
  (
    least=$before_kib
    trap 'echo $(((before_kib - least) / 1024)) >"$work/$name.mem"; exit 0' TERM
    while true; do
      now=$(available_kib)
      ((now < least)) && least=$now
      sleep 0.1
    done
  ) &
  local sampler=$!
  (cd "$work/out-$name" && timed "$name" "$@")
  kill -TERM "$sampler"
  wait "$sampler" || true
}

add_batch_run() {
  local label=$1
  measures[$label.wall]+=" $(wall_seconds "$label")"
  measures[$label.cpu]+=" $(cpu_seconds "$label")"
  measures[$label.mem]+=" $(cat "$work/$label.mem")"
}

x264=(-c:v libx264 -pix_fmt yuv420p -b:v "$bit_rate" -g 12 -bf 0 -me_range 32 -qmin 10
  -qmax 30 -qdiff 4 -qcomp 0)
labels=("jobs-1" "jobs-$jobs" "jobs-$((2 * jobs))" default parallel parallel-share floor)
[[ -z $before_convert ]] || labels+=("before-jobs-$jobs")

run() {
  case $1 in
    jobs-*) timed_batch "$1" "$convert" -q -y --jobs "${1#jobs-}" -d . "${batch[@]}" ;;
    default) timed_batch "$1" "$convert" -q -y -d . "${batch[@]}" ;;
    before-jobs-*) timed_batch "$1" "$before_convert" -q -y --jobs "$jobs" -d . "${batch[@]}" ;;
    parallel) timed_batch "$1" parallel -j "$jobs" "$convert" -q -y -d . {} ::: "${batch[@]}" ;;
    parallel-share)
      timed_batch "$1" parallel -j "$jobs" "$convert" -q -y --threads "$share" -d . {} \
        ::: "${batch[@]}"
      ;;
    floor)
      timed_batch "$1" parallel -j "$jobs" ffmpeg -nostdin -v error -y -f rawvideo \
        -pix_fmt yuv420p -s "$out_size" -r "$FPS" -i "$raw" "${x264[@]}" "floor-{#}.mp4" \
        ::: "${batch[@]}"
      ;;
  esac
}

run "jobs-$jobs"  # warms the caches
measures=()
for ((round = 1; round <= rounds; round++)); do
  for label in "${labels[@]}"; do
    run "$label"
    add_batch_run "$label"
  done
done

echo
echo "== $clips copies of $(basename "$clip") ($size input, output $out_size) on $(nproc) cores," \
  "medians of $rounds rounds; parallel-share is --threads $share"
printf '%-16s %8s %8s %10s %8s %8s   %s\n' "" "wall s" "CPU s" "peak MiB" "/ floor" \
  "/ jobs-$jobs" "(every round's wall s)"
for label in "${labels[@]}"; do
  printf '%-16s %8s %8s %10s %8s %8s   %s\n' "$label" "$(measure "$label" wall)" \
    "$(measure "$label" cpu)" "$(measure "$label" mem)" \
    "$(ratio "$(measure "$label" wall)" "$(measure floor wall)")" \
    "$(ratio "$(measure "$label" wall)" "$(measure "jobs-$jobs" wall)")" "${measures[$label.wall]}"
done
[[ -n $keep ]] && echo "Files and logs kept in $work"
exit 0
