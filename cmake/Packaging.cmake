# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: `cpack -G DEB` in the build folder makes
# vistorb_<version>_amd64.deb from what `cmake --install` lays out under /usr (the
# programs, the metadata module, the desktop entry, icons, AppStream data and the
# man pages), with its Depends computed by dpkg-shlibdeps from the programs' libraries.

# The programs' man pages, where the build makes them (help2man), compressed as
# Debian keeps man pages: found when the install runs, so that a build without
# them still packages.
install(CODE "
  file(GLOB vistorb_man_pages \"${CMAKE_BINARY_DIR}/cli/*.1\" \"${CMAKE_BINARY_DIR}/app/*.1\")
  set(vistorb_man_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1\")
  foreach(page \${vistorb_man_pages})
    get_filename_component(name \"\${page}\" NAME)
    message(STATUS \"Installing: \${vistorb_man_dir}/\${name}.gz\")
    file(MAKE_DIRECTORY \"\${vistorb_man_dir}\")
    file(ARCHIVE_CREATE OUTPUT \"\${vistorb_man_dir}/\${name}.gz\" PATHS \"\${page}\"
         FORMAT raw COMPRESSION GZip)
  endforeach()")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vistorb)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Vistorb developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "unwrap 360-degree camera video into spherical MP4")
# Lines of the long description as the control file shows them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Vistorb converts the video of a 360-degree camera, whose lens image is a"
  "bright disc on a dark surround, into a spherical MP4. Every frame is"
  "unwrapped around the lens centre into a panoramic strip, laid out as a"
  "cylinder or a panorama, encoded as H.264 with the audio copied, and given"
  "the spherical-video metadata that 360-degree players look for."
  "The package holds the window, vistorb (in English, French, German and"
  "Spanish), and the command-line converter vistorb-convert.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Vistorb developers")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: the window's platform
# plugins, and the interpreter's standard library that the metadata module imports.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libpython3.11-stdlib")
# Qt's own buttons in the window's languages, and the font for the save filter's text.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-wqy-microhei")

include(CPack)
