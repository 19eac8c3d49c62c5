# SPDX-License-Identifier: GPL-3.0-or-later
# What the whole-program benchmarks share: their command line, a command run under
# GNU time, and the measures read back from its report. Sourced; the script sets
# `repo` (the source tree) and `bench_name` (its name in messages) before sourcing,
# and `work` (the folder for the logs and reports) before timing.

die() {
  echo "$bench_name: $*" >&2
  exit 2
}

# Reads the command line: --build DIR (default: build), --keep DIR (default: none),
# --help (the script's head comment), and the script's own options, one line each of
# the array `bench_options`: "OPTION VARIABLE WHAT IT NEEDS", e.g.
# "--rounds rounds a number". Every option takes a value, which goes into VARIABLE.
read_bench_options() {
  build="$repo/build"
  keep=""
  local options=("--build build a folder" "--keep keep a folder" "${bench_options[@]}")
  while (($#)); do
    if [[ $1 == -h || $1 == --help ]]; then
      awk 'NR > 1 && !/^#/ { exit } NR > 1 && !/SPDX-License-Identifier/ { sub(/^# ?/, ""); print }' "$0"
      exit 0
    fi
    local entry option variable="" needs
    for entry in "${options[@]}"; do
      read -r option variable needs <<<"$entry"
      [[ $1 == "$option" ]] && break
      variable=""
    done
    [[ -n $variable ]] || die "unknown argument '$1' (try --help)"
    (($# >= 2)) || die "$1 needs $needs"
    printf -v "$variable" '%s' "$2"
    shift 2
  done
}

# Sets work to the folder the run writes into: --keep's folder (made when missing),
# else a new one, removed when the script exits (a script that sets its own EXIT trap
# removes it there).
open_work_folder() {
  if [[ -n $keep ]]; then
    mkdir -p "$keep"
    work=$(cd "$keep" && pwd)
  else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
  fi
}

# Sets shm to a new folder in /dev/shm for raw pictures; it goes when the script
# exits, and the work folder with it unless --keep named it. After open_work_folder.
open_shm_folder() {
  shm=$(mktemp -d /dev/shm/vistorb-bench.XXXXXX)
  trap 'rm -rf "$shm"; [[ -n $keep ]] || rm -rf "$work"' EXIT
}

# The programs of a benchmark against the floor, checked: convert and unwrap_raw
# (vistorb-convert and vistorb-unwrap-raw of the build), GNU time and ffmpeg; and
# before_convert, the vistorb-convert of the build tree given with --before (empty
# without one). After read_bench_options.
find_floor_programs() {
  convert="$build/bin/vistorb-convert"
  unwrap_raw="$build/bin/vistorb-unwrap-raw"
  [[ -x /usr/bin/time ]] || die "GNU time is missing (Debian package 'time')"
  command -v ffmpeg >/dev/null || die "ffmpeg is missing"
  [[ -x $convert ]] || die "no $convert: build first (cmake --build --preset default)"
  [[ -x $unwrap_raw ]] || die "no $unwrap_raw: build first (cmake --build --preset default)"
  before_convert=""
  [[ -n $before ]] || return 0
  [[ -d $before ]] || die "no folder $before"
  before_convert="$(cd "$before" && pwd)/bin/vistorb-convert"
  [[ -x $before_convert ]] || die "no $before_convert"
}

# Microseconds since the epoch, whatever the locale's decimal separator.
microseconds() { echo "${EPOCHREALTIME//[!0-9]/}"; }

# Runs a command under GNU time; its output goes to NAME.log, the measures to NAME.time,
# and the wall time, to the millisecond (GNU time's has centiseconds), to NAME.wall.
timed() {
  local name=$1
  shift
  local start
  start=$(microseconds)
  if ! /usr/bin/time -v -o "$work/$name.time" "$@" >"$work/$name.log" 2>&1; then
    echo "$bench_name: the $name run failed; the end of its log:" >&2
    tail -n 20 "$work/$name.log" >&2
    exit 1
  fi
  echo "$(($(microseconds) - start))" >"$work/$name.wall"
}

# timed, started in the work folder, so that nothing a program leaves in its working
# folder lands beside the sources.
timed_in_work() { (cd "$work" && timed "$@"); }

# Wall time in seconds, to the millisecond.
wall_seconds() { awk '{ printf "%.3f", $1 / 1e6 }' "$work/$1.wall"; }

# Processor time, user and system, in seconds: less disturbed than the wall time on a busy machine.
cpu_seconds() {
  awk -F': ' '/User time \(seconds\)|System time \(seconds\)/ { s += $2 } END { printf "%.2f", s }' \
    "$work/$1.time"
}

peak_mib() {
  awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }' "$work/$1.time"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
