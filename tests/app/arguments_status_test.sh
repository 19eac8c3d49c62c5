#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# vistorb's exit status and first line for its own arguments, with and without a
# display, and --help and --version to a standard output that cannot be written.
#   arguments_status_test.sh VISTORB
set -uo pipefail

vistorb="$1"
failed=0
# display (yes/no) | arguments | exit status | first line of standard error
while IFS='|' read -r display arguments status line; do
  if [[ $display == yes ]]; then
    run=(env QT_QPA_PLATFORM=offscreen "$vistorb")
  else
    run=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$vistorb")
  fi
  read -r -a words <<<"$arguments"
  error="$("${run[@]}" "${words[@]}" 2>&1 >/dev/null </dev/null)"
  got=$?
  first="${error%%$'\n'*}"
  if [[ $got != "$status" || $first != "$line" ]]; then
    echo "vistorb $arguments (display: $display): status $got, '$first'; expected $status, '$line'" >&2
    failed=1
  fi
done <<'CASES'
yes|--bogus|2|vistorb: unrecognized option '--bogus'
no|--bogus|2|vistorb: unrecognized option '--bogus'
no|a.mp4 b.mp4|2|vistorb: extra operand 'b.mp4'
no|-x a.mp4|2|vistorb: unrecognized option '-x'
CASES

for option in --help --version; do
  error="$("$vistorb" "$option" 2>&1 >/dev/full)"
  got=$?
  if [[ $got != 1 || $error != "vistorb: write error: No space left on device" ]]; then
    echo "vistorb $option >/dev/full: status $got, '$error'" >&2
    failed=1
  fi
done
exit "$failed"
