#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The README's archive example on one machine: GNU parallel calls vistorb-convert
# once per file, two at a time, and each clip comes out as a spherical MP4.
#   parallel_example_test.sh VISTORB_CONVERT VISTORB_SAMPLE
set -euo pipefail
convert=$1
sample=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir archive converted
"$sample" -o archive/first.mp4 --frames 10 2>/dev/null
"$sample" -o archive/second.mp4 --frames 10 --size 480x360 2>/dev/null
# The command of the README, with the program's path.
parallel --will-cite -j 2 --joblog jobs.log "$convert" -q -o converted/{/.}-360.mp4 {} ::: archive/*.mp4

for name in first second; do
  output="converted/$name-360.mp4"
  [[ -f $output ]] || { echo "FAIL: no $output" >&2; exit 1; }
  streams=$(ffprobe -v error -show_streams "$output")
  grep -q 'projection=equirectangular' <<<"$streams" ||
    { echo "FAIL: $output is not spherical" >&2; exit 1; }
done
# Each run's exit status is in the job log (column 7); both succeeded.
[[ $(awk 'NR > 1 && $7 == 0' jobs.log | wc -l) == 2 ]] || { cat jobs.log >&2; exit 1; }
if [[ -n $(find "$work" -name '.vistorb-*') ]]; then
  echo "FAIL: an intermediate file is left" >&2
  exit 1
fi
echo "two clips converted through GNU parallel"
