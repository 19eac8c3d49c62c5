# SPDX-License-Identifier: GPL-3.0-or-later
# The camera clip of the whole-program benchmarks: a vistorb-sample clip whose lens is
# filled with moving noise, so that decoding costs what it does on real footage.
# Sourced after gnu-time.sh; needs `build` (the build tree) and `work` (the folder).

# make_noisy_clip SIZE SECONDS FPS CLIP: the clip (kept when it is there already),
# H.264 at high quality, its AAC tone copied.
make_noisy_clip() {
  local size=$1 length=$2 fps=$3 clip=$4
  [[ -f $clip ]] && return
  echo "Making the noisy clip $size, $length s at $fps fps"
  "$build/bin/vistorb-sample" --size "$size" --seconds "$length" --fps "$fps" \
    -o "$work/plain-$size.mp4" 2>"$work/sample.log" ||
    { tail -n 20 "$work/sample.log" >&2; die "vistorb-sample failed"; }
  ffmpeg -nostdin -v error -y -i "$work/plain-$size.mp4" -filter_complex \
    "[0:v]split=3[base][toNoise][toMask];[toNoise]noise=alls=22:allf=t+u[noisy];\
[toMask]lutyuv=y='if(gt(val,40),255,0)',format=gray[mask];[noisy][mask]alphamerge[masked];\
[base][masked]overlay=format=yuv420,format=yuv420p[v]" \
    -map '[v]' -map 0:a -c:v libx264 -crf 25 -g 30 -c:a copy "$clip"
  rm -f "$work/plain-$size.mp4"
}

# Wall, CPU and memory of named runs, gathered over the rounds: measures[LABEL.wall]...
declare -A measures
add_run() {
  local label=$1 name=$2
  measures[$label.wall]+=" $(wall_seconds "$name")"
  measures[$label.cpu]+=" $(cpu_seconds "$name")"
  measures[$label.mem]+=" $(peak_mib "$name")"
}
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
measure() { median <<<"${measures[$1.$2]}"; }
print_header() { printf '%-10s %8s %8s %10s   %s\n' "" "wall s" "CPU s" "peak MiB" "(every round's wall s)"; }
print_row() {
  printf '%-10s %8s %8s %10s   %s\n' "$1" "$(measure "$1" wall)" "$(measure "$1" cpu)" \
    "$(measure "$1" mem)" "${measures[$1.wall]}"
}
