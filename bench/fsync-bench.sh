#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The cost of flushing outputs to the disk (not a test; run by hand): a 1080p
# conversion and 100 small photos, each timed as vistorb-convert makes them (every
# output flushed before its rename and its folder after) and with fsync made a
# no-op (a preloaded stand-in), in turns; the median wall time of each, and the
# difference. Run it with --keep DIR on the disk whose cost is wanted: a tmpfs
# flushes for nothing.
#
# Usage: bench/fsync-bench.sh [--build DIR] [--keep DIR] [--rounds N] [--photos N]
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench_name=fsync-bench
source "$repo/bench/gnu-time.sh"
rounds=5
photos=100
bench_options=(
  "--rounds rounds a number"
  "--photos photos a number"
)
read_bench_options "$@"

sample="$build/bin/vistorb-sample"
convert="$build/bin/vistorb-convert"
[[ -x /usr/bin/time ]] || die "GNU time is missing (Debian package 'time')"
[[ -x $sample && -x $convert ]] || die "build first (cmake --build --preset default)"
command -v cc >/dev/null || die "a C compiler is needed for the no-op fsync"
open_work_folder

# fsync and fdatasync that return at once, as if the data were on the disk.
cat >"$work/nosync.c" <<'SHIM'
int fsync(int descriptor) { (void)descriptor; return 0; }
int fdatasync(int descriptor) { (void)descriptor; return 0; }
SHIM
cc -shared -fPIC -O2 -o "$work/nosync.so" "$work/nosync.c"

clip="$work/clip-1080p.mp4"
[[ -f $clip ]] || "$sample" --size 1920x1080 --frames 300 -o "$clip" 2>/dev/null ||
  die "vistorb-sample failed"
mkdir -p "$work/photos"
[[ -f $work/photos/photo-1.jpg ]] ||
  "$sample" --size 640x480 --frames 1 --no-audio --codec mjpeg -o "$work/photos/photo-1.jpg" \
    2>/dev/null || die "vistorb-sample failed"
for ((n = 2; n <= photos; n++)); do
  [[ -f $work/photos/photo-$n.jpg ]] || cp "$work/photos/photo-1.jpg" "$work/photos/photo-$n.jpg"
done

# Median of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A times
for ((round = 1; round <= rounds; round++)); do
  for variant in fsync nosync; do
    preload=()
    [[ $variant == nosync ]] && preload=(env "LD_PRELOAD=$work/nosync.so")
    rm -rf "$work/out-video" "$work/out-photos"
    name="video-$variant-$round"
    timed "$name" "${preload[@]}" "$convert" -q -d "$work/out-video" "$clip"
    times[video-$variant]+="$(wall_seconds "$name") "
    name="photos-$variant-$round"
    timed "$name" "${preload[@]}" "$convert" -q -d "$work/out-photos" "$work/photos"
    times[photos-$variant]+="$(wall_seconds "$name") "
  done
done

printf '%-28s %12s %12s %12s\n' case "fsync s" "no fsync s" "cost"
for case in video photos; do
  with=$(tr ' ' '\n' <<<"${times[$case-fsync]}" | grep . | median)
  without=$(tr ' ' '\n' <<<"${times[$case-nosync]}" | grep . | median)
  label="1080p conversion (300 frames)"
  [[ $case == photos ]] && label="$photos photos (640x480)"
  cost=$(awk -v a="$with" -v b="$without" -v n="$photos" -v c="$case" 'BEGIN {
    d = a - b; if (c == "photos") printf "%.1f ms/photo", d * 1000 / n; else printf "%.2f s", d }')
  printf '%-28s %12s %12s %12s\n' "$label" "$with" "$without" "$cost"
done
