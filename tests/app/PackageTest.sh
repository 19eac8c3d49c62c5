#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package as a maintainer makes it and a user gets it. dpkg-buildpackage
# runs on a copy of the tree, which is also the packager's plain in-tree Release
# build (dh's obj-<triplet> folder, no presets, dpkg-buildflags' hardening); then
# lintian, the control fields, layout and hardening of the .deb, and the package's
# own autopkgtest against it.
#   PackageTest.sh SOURCE-FOLDER VERSION ROOT-CACHE-FOLDER
set -euo pipefail

source_folder="$1" version="$2" root_cache="$3"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "PackageTest: $*" >&2
  exit 1
}
show_log_and_fail() {
  tail -n 40 "$1" >&2
  fail "$2"
}

# The tree as it is now, committed or not, without build folders and other ignored
# files.
git -C "$source_folder" rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
  fail "$source_folder is not a git checkout, whose files the package is built from"
tree="$scratch/vistorb-$version"
mkdir "$tree"
(cd "$source_folder" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do
    [[ -e $file || -L $file ]] && printf '%s\0' "$file"
  done | tar -cf - --null -T -) | tar -xf - -C "$tree"

# DEB_BUILD_OPTIONS=noopt: dpkg-buildflags' -O0 is the last optimisation of every
# compile (configured only, in a copy of its own).
noopt_tree="$scratch/noopt/vistorb-$version"
mkdir -p "$noopt_tree"
cp -a "$tree/." "$noopt_tree"
noopt_log="$scratch/noopt.log"
(cd "$noopt_tree" && DEB_BUILD_OPTIONS="noopt nocheck" debian/rules override_dh_auto_configure) \
  >"$noopt_log" 2>&1 || show_log_and_fail "$noopt_log" "configuring with noopt failed"
noopt_compiles="$(grep '"command":' "$noopt_tree"/obj-*/compile_commands.json)"
[[ -n $noopt_compiles ]] || fail "no compiles configured with noopt"
if grep -vE -- ' -O0 ' <<<"$noopt_compiles" | grep -q . ||
  grep -qE -- ' -O0 .* -O[1-3s] ' <<<"$noopt_compiles"; then
  fail "noopt: a compile without -O0 last: $(grep -m1 -E -- ' -O[1-3s] ' <<<"$noopt_compiles")"
fi
rm -rf "$scratch/noopt"

# nocheck: the test command runs the whole test suite in the presets already; running
# it once more inside the package build would double the time for nothing new. The
# build is still complete: dh_auto_configure, dh_auto_build, install, strip.
build_log="$scratch/dpkg-buildpackage.log"
(cd "$tree" && DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" dpkg-buildpackage -us -uc -b) \
  >"$build_log" 2>&1 || show_log_and_fail "$build_log" "dpkg-buildpackage failed"
deb="$scratch/vistorb_${version}_amd64.deb"
[[ -f "$deb" ]] || fail "no $(basename "$deb"): $(ls "$scratch")"
[[ -f "$scratch/vistorb-dbgsym_${version}_amd64.deb" ]] || fail "no debug symbols package"

# The build dh ran is the Release one, every file compiled with GCC's -O3 after
# dpkg-buildflags' -O2 and hardening flags.
obj="$tree/obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)"
grep -qx "CMAKE_BUILD_TYPE:STRING=Release" "$obj/CMakeCache.txt" || fail "not a Release build"
compiles="$(grep -c '"command":' "$obj/compile_commands.json" || true)"
hardened="$(grep '"command":' "$obj/compile_commands.json" | grep -- ' -O2 .* -O3 ' |
  grep -- '-D_FORTIFY_SOURCE=2' | grep -c -- '-fstack-protector-strong' || true)"
((compiles > 0 && hardened == compiles)) ||
  fail "$hardened of $compiles compiles have -O3 after dpkg-buildflags' hardened flags"

# lintian: no error or warning but the ones of the project's missing contact address
# (malformed-contact in the control files, and bogus-mail-host in the changelog's
# trailer, which must hold an address in angle brackets). Info and pedantic tags
# are shown.
lintian_log="$scratch/lintian.log"
lintian --pedantic --display-info "$scratch/vistorb_${version}_amd64.changes" >"$lintian_log" 2>&1 ||
  true
grep -E '^[EWIPX]: ' "$lintian_log" || true
if grep -E '^[EW]: ' "$lintian_log" |
  grep -vE ': (malformed-contact|bogus-mail-host-in-debian-changelog) '; then
  fail "lintian reports the errors or warnings above"
fi

field() { dpkg-deb -f "$deb" "$1"; }
[[ "$(field Package)" == vistorb ]] || fail "Package: $(field Package)"
[[ "$(field Version)" == "$version" ]] || fail "Version: $(field Version) (debian/changelog)"
[[ "$(field Architecture)" == amd64 ]] || fail "Architecture: $(field Architecture)"
[[ "$(field Section)" == video ]] || fail "Section: $(field Section)"
[[ "$(field Maintainer)" == "The Vistorb developers <>" ]] || fail "Maintainer: $(field Maintainer)"
depends="$(field Depends)"
for library in libavcodec59 libavformat59 libavutil57 libswscale6 libopencv-core406 \
  libopencv-imgproc406 libqt6widgets6 libpython3.11 qt6-qpa-plugins libexiv2-27 libjpeg62-turbo; do
  [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library: $depends"
done
(($(field Description | wc -l) > 3)) || fail "a one-line description"

# Reproducible archives: every member dated by debian/changelog, and no gzip with a
# time stamp of its own (the man pages, the changelog).
changelog_date="$(date -u -d "@$(cd "$tree" && dpkg-parsechangelog -STimestamp)" '+%Y-%m-%d %H:%M')"
undated="$(dpkg-deb --fsys-tarfile "$deb" | tar -tv --utc | grep -vF " $changelog_date " || true)"
[[ -z "$undated" ]] || fail "members not dated $changelog_date: $undated"

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
for file in usr/bin/vistorb usr/bin/vistorb-convert \
  usr/share/vistorb/metadata_modual/metadata_utils.py \
  usr/share/applications/org.vistorb.vistorb.desktop \
  usr/share/metainfo/org.vistorb.vistorb.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/org.vistorb.vistorb.svg \
  usr/share/icons/hicolor/256x256/apps/org.vistorb.vistorb.png \
  usr/share/man/man1/vistorb.1.gz usr/share/man/man1/vistorb-convert.1.gz \
  usr/share/man/man1/vistorb-sample.1.gz \
  usr/share/doc/vistorb/copyright usr/share/doc/vistorb/changelog.gz; do
  [[ -f "$root/$file" ]] || fail "$file is missing"
done
programs="$(ls "$root/usr/bin" | tr '\n' ' ')"
[[ "$programs" == "vistorb vistorb-convert vistorb-sample " ]] || fail "usr/bin holds: $programs"
for gzipped in "$root"/usr/share/man/man1/*.gz "$root/usr/share/doc/vistorb/changelog.gz"; do
  [[ "$(od -An -tx1 -j4 -N4 "$gzipped" | tr -d ' ')" == 00000000 ]] ||
    fail "$(basename "$gzipped") has a gzip time stamp"
done
appstreamcli validate-tree --pedantic --strict --no-net "$root" || fail "AppStream data"
desktop-file-validate "$root/usr/share/applications/org.vistorb.vistorb.desktop" ||
  fail "desktop entry"

# Control-flow protection is not asked for: Debian 12's C library start files carry
# no IBT/SHSTK property, so no program linked there can. vistorb-sample calls no
# checkable C library function with a size the compiler knows (its memcpy calls come
# from the standard library's templates), so hardening-check finds no protected one
# in it; it is compiled with _FORTIFY_SOURCE as every file is (checked above).
for program in vistorb vistorb-convert vistorb-sample; do
  readelf -d "$root/usr/bin/$program" | grep -q 'BIND_NOW' || fail "$program lacks BIND_NOW"
  options=(--nocfprotection)
  [[ $program == vistorb-sample ]] && options+=(--nofortify)
  hardening-check "${options[@]}" "$root/usr/bin/$program" >"$scratch/hardening" ||
    fail "$(cat "$scratch/hardening")"
done

# The package's own tests (debian/tests), always on the unpacked package, with its
# programs first on the PATH; then, as root, by autopkgtest, which installs the .deb
# and its Depends with apt, in a throwaway Debian 12 root and never on this machine
# (scripts/check-installed-package; the root's tarball is kept in the build folder).
for test in $(sed -n 's/^Tests: //p' "$tree/debian/tests/control"); do
  mkdir "$scratch/$test"
  PATH="$root/usr/bin:$PATH" AUTOPKGTEST_TMP="$scratch/$test" "$tree/debian/tests/$test" ||
    fail "debian/tests/$test failed on the unpacked package"
done
if ((EUID == 0)); then
  install_log="$scratch/check-installed-package.log"
  "$source_folder/scripts/check-installed-package" --cache "$root_cache" "$deb" "$tree" \
    >"$install_log" 2>&1 || show_log_and_fail "$install_log" "autopkgtest in a throwaway root failed"
  tail -n 3 "$install_log"
else
  echo "PackageTest: not root: autopkgtest's install in a throwaway root left out (run as root," \
    "or scripts/check-installed-package with sudo)"
fi
echo "PackageTest: $(basename "$deb") builds, passes lintian and its autopkgtest"
