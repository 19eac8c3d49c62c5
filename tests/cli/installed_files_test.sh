#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# `cmake --install` lays out vistorb-convert's manual page and bash completion, and
# both describe the program as it is: the page holds every long option of --help,
# and the completion (made from the same option table) offers every option of --help,
# the words of an option's values, folders after -d, files after -o and for inputs, and
# nothing after a value that is typed.
#   installed_files_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

program="$prefix/bin/vistorb-convert"
# Uncompressed: the Debian package compresses it, man reads either.
page="$prefix/share/man/man1/vistorb-convert.1"
completion="$prefix/share/bash-completion/completions/vistorb-convert"
[[ -x $program ]] || fail "no program at $program"
[[ -f $page ]] || fail "no manual page at $page"
[[ -f $completion ]] || fail "no completion at $completion"

long_options=$("$program" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
[[ -n $long_options ]] || fail "no options in --help"
manual=$(<"$page")
grep -q '^\.TH VISTORB-CONVERT "1"' <<<"$manual" || fail "the page has no title line"
grep -A2 '^\.SH SYNOPSIS' <<<"$manual" | grep -q 'INPUT' || fail "the page has no synopsis"
grep -q '^\.SH EXAMPLES' <<<"$manual" || fail "the page has no examples"
for option in $long_options; do
  grep -q -- "${option//-/\\\\-}" <<<"$manual" || fail "the page lacks $option"
done

# The completion, driven as bash drives it.
complete_line() {
  # shellcheck disable=SC1090
  (
    source "$completion"
    read -r -a COMP_WORDS <<<"$1"
    [[ $1 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _vistorb_convert
    printf '%s\n' "${COMPREPLY[@]}"
  )
}
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT
cd "$work"
mkdir clips-folder && touch clip-one.mp4
short_options=$("$program" --help | grep -o -- '^  -[a-z],' | cut -c3-4)
[[ -n $short_options ]] || fail "no short options in --help"
for option in $long_options $short_options; do
  complete_line "vistorb-convert $option" | grep -qx -- "$option" ||
    fail "completion does not offer $option"
done
[[ $(complete_line "vistorb-convert --output-") == "--output-dir" ]] || fail "--output- not completed"
[[ $(complete_line "vistorb-convert --mode " | tr "\n" " ") == "cylinder panorama " ]] ||
  fail "--mode values not completed"
# "--preset=very" reaches the function as the words "--preset", "=" and "very".
[[ $(complete_line "vistorb-convert --preset = very" | tr "\n" " ") == "veryfast veryslow " ]] ||
  fail "--preset=very not completed"
[[ $(complete_line "vistorb-convert --codec he") == "hevc" ]] || fail "--codec values not completed"
[[ $(complete_line "vistorb-convert --tonemap " | sort | tr "\n" " ") == "clip hable mobius reinhard " ]] ||
  fail "--tonemap values not completed"
[[ $(complete_line "vistorb-convert -d cl") == "clips-folder" ]] || fail "-d completes folders only"
[[ $(complete_line "vistorb-convert --preview cl" | sort | tr "\n" " ") == "clip-one.mp4 clips-folder " ]] ||
  fail "--preview does not complete files"
[[ $(complete_line "vistorb-convert --threads ") == "" ]] || fail "a typed value completed"
[[ $(complete_line "vistorb-convert -q clip-") == "clip-one.mp4" ]] || fail "inputs not completed"
[[ $(complete_line "vistorb-convert -- --q") == "" ]] || fail "options offered after --"
echo "manual page and completion installed"
