#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# View benchmark (not a test; run by hand): a camera clip whose lens is filled with
# moving noise, converted in turns, several rounds, by vistorb-convert as
#   sphere   the plain panorama;
#   tilted   the panorama levelled (--pitch 8 --roll -3): its table made once;
#   flat     a fixed flat view, 1920x1080 (--view flat --yaw 30 --pitch -10);
#   moving   the same flat view moving through a path whose look changes with every
#            picture, so that its table is made again for each.
# Prints each run's median wall time, CPU time and peak memory, and the ratios tilted /
# sphere and moving / flat. build/bin/vistorb-unwarp-bench --views times the same
# pictures' set-up and per-picture unwrap alone.
#
# Usage: bench/view-bench.sh [--build DIR] [--keep DIR] [--rounds N] [--seconds S]
#          [--size WxH] [--threads N] [--sampling nearest|linear]
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench_name=view-bench
source "$repo/bench/gnu-time.sh"
rounds=3
seconds=6
size=1920x1080
threads=0
sampling=nearest
readonly FPS=30
bench_options=(
  "--rounds rounds a number"
  "--seconds seconds a number"
  "--size size WIDTHxHEIGHT"
  "--threads threads a number"
  "--sampling sampling nearest or linear"
)
read_bench_options "$@"
source "$repo/bench/noisy-clip.sh"

convert="$build/bin/vistorb-convert"
[[ -x /usr/bin/time ]] || die "GNU time is missing (Debian package 'time')"
command -v ffmpeg >/dev/null || die "ffmpeg is missing"
[[ -x $convert ]] || die "no $convert: build first (cmake --build --preset default)"
open_work_folder

clip="$work/noisy-$size-${seconds}s.mp4"
make_noisy_clip "$size" "$seconds" "$FPS" "$clip"
# A turn from the first picture to the last: every picture looks elsewhere.
printf '0 30 -10 0 90\n%s 120 5 10 70\n' "$seconds" >"$work/keys.txt"
common=(--threads "$threads" --sampling "$sampling" -q -y)
flat=(--view flat --size 1920x1080)
declare -A runs=(
  [sphere]=""
  [tilted]="--pitch 8 --roll -3"
  [flat]="${flat[*]} --yaw 30 --pitch -10"
  [moving]="${flat[*]} --view-path $work/keys.txt"
)
order=(sphere tilted flat moving)

for label in "${order[@]}"; do
  # shellcheck disable=SC2086 # the options are words
  timed_in_work "warm-$label" "$convert" "${common[@]}" ${runs[$label]} -o "$work/$label.mp4" "$clip"
done
measures=()
for ((round = 1; round <= rounds; round++)); do
  for label in "${order[@]}"; do
    # shellcheck disable=SC2086
    timed_in_work "$label" "$convert" "${common[@]}" ${runs[$label]} -o "$work/$label.mp4" "$clip"
    add_run "$label" "$label"
  done
done
echo
echo "== $(basename "$clip"): $size input, $sampling, --threads $threads, medians of $rounds rounds"
print_header
for label in "${order[@]}"; do print_row "$label"; done
echo "tilted / sphere: $(ratio "$(measure tilted wall)" "$(measure sphere wall)")" \
  "  moving / flat: $(ratio "$(measure moving wall)" "$(measure flat wall)")" \
  "  (CPU: $(ratio "$(measure tilted cpu)" "$(measure sphere cpu)")," \
  "$(ratio "$(measure moving cpu)" "$(measure flat cpu)"))"
[[ -n $keep ]] && echo "Files and logs kept in $work"
exit 0
