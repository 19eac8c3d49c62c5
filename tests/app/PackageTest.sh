#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package as a user gets it: made with cpack from this build, its
# control fields and layout, the desktop data valid where it is installed, and a
# conversion by the unpacked vistorb-convert from a working folder of its own
# (the program finds its metadata module beside itself).
#   PackageTest.sh CPACK BUILD-FOLDER VERSION VISTORB-SAMPLE
set -euo pipefail

cpack="$1" build="$2" version="$3" sample="$4"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "PackageTest: $*" >&2
  exit 1
}

cpack_log="$scratch/cpack.log"
(cd "$build" && "$cpack" -G DEB -B "$scratch/package") >"$cpack_log" 2>&1 ||
  { cat "$cpack_log" >&2; fail "cpack failed"; }
deb="$scratch/package/vistorb_${version}_amd64.deb"
[[ -f "$deb" ]] || fail "no $(basename "$deb"): $(ls "$scratch/package")"

field() { dpkg-deb -f "$deb" "$1"; }
[[ "$(field Package)" == vistorb ]] || fail "Package: $(field Package)"
[[ "$(field Version)" == "$version" ]] || fail "Version: $(field Version)"
[[ "$(field Architecture)" == amd64 ]] || fail "Architecture: $(field Architecture)"
[[ "$(field Section)" == video ]] || fail "Section: $(field Section)"
depends="$(field Depends)"
for library in libavcodec59 libavformat59 libavutil57 libswscale6 libopencv-core406 \
  libopencv-imgproc406 libqt6widgets6 libpython3.11 qt6-qpa-plugins; do
  [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library: $depends"
done
(($(field Description | wc -l) > 3)) || fail "a one-line description"

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
for file in usr/bin/vistorb usr/bin/vistorb-convert \
  usr/share/vistorb/metadata_modual/metadata_utils.py \
  usr/share/applications/org.vistorb.vistorb.desktop \
  usr/share/metainfo/org.vistorb.vistorb.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/org.vistorb.vistorb.svg \
  usr/share/icons/hicolor/256x256/apps/org.vistorb.vistorb.png; do
  [[ -f "$root/$file" ]] || fail "$file is missing"
done
programs="$(ls "$root/usr/bin" | tr '\n' ' ')"
[[ "$programs" == "vistorb vistorb-convert " ]] || fail "usr/bin holds: $programs"
# Each program's man page, when the build made it (the converter's refers to the
# window's).
for page in cli/vistorb-convert app/vistorb; do
  if [[ -f "$build/$page.1" ]]; then
    [[ -f "$root/usr/share/man/man1/$(basename "$page").1.gz" ]] ||
      fail "the man page $(basename "$page").1 is missing"
  fi
done
appstreamcli validate-tree --pedantic --strict --no-net "$root" || fail "AppStream data"
desktop-file-validate "$root/usr/share/applications/org.vistorb.vistorb.desktop" ||
  fail "desktop entry"

# Both programs start from the unpacked tree with the system's libraries.
# The first line names the program and its version; the licence lines follow.
[[ "$("$root/usr/bin/vistorb" --version | head -n 1)" == "vistorb $version" ]] || fail "vistorb --version"

work="$scratch/work"
mkdir "$work"
"$sample" --frames 15 -o "$work/clip.mp4" >/dev/null
(cd "$work" && "$root/usr/bin/vistorb-convert" --quiet -o converted.mp4 clip.mp4) ||
  fail "the unpacked vistorb-convert failed"
[[ -s "$work/converted.mp4" ]] || fail "no output"
grep -q "GSpherical" "$work/converted.mp4" || fail "the output has no spherical metadata"
leftovers="$(ls "$work" | tr '\n' ' ')"
[[ "$leftovers" == "clip.mp4 converted.mp4 " ]] || fail "the working folder holds: $leftovers"
echo "PackageTest: $(basename "$deb") installs and converts"
