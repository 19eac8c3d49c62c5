# SPDX-License-Identifier: GPL-3.0-or-later
# What the whole-program benchmarks share: a command run under GNU time, and the
# measures read back from its report. Sourced; the script sets `work` (the folder for
# the logs and reports) and `bench_name` (its name in messages) before calling.

# Runs a command under GNU time; its output goes to NAME.log, the measures to NAME.time.
timed() {
  local name=$1
  shift
  if ! /usr/bin/time -v -o "$work/$name.time" "$@" >"$work/$name.log" 2>&1; then
    echo "$bench_name: the $name run failed; the end of its log:" >&2
    tail -n 20 "$work/$name.log" >&2
    exit 1
  fi
}

# Wall time in seconds from GNU time's "h:mm:ss" or "m:ss.ss".
wall_seconds() {
  awk -F': ' '/Elapsed \(wall clock\)/ {
    n = split($2, part, ":"); s = 0
    for (i = 1; i <= n; i++) s = s * 60 + part[i]
    printf "%.2f", s
  }' "$work/$1.time"
}

# Processor time, user and system, in seconds: less disturbed than the wall time on a busy machine.
cpu_seconds() {
  awk -F': ' '/User time \(seconds\)|System time \(seconds\)/ { s += $2 } END { printf "%.2f", s }' \
    "$work/$1.time"
}

peak_mib() {
  awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }' "$work/$1.time"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
