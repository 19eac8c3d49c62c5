# SPDX-License-Identifier: GPL-3.0-or-later
# vistorb_add_man_page(PROGRAM NAME): the program's manual page, made from its
# --help at build time by help2man into <binary dir>/PROGRAM.1, with the sections of
# PROGRAM.h2m beside the program's sources; NAME is the page's one-line summary.
# Installed as it is: the Debian package compresses it (dh_compress), man reads it either way.
find_program(VISTORB_HELP2MAN help2man)

function(vistorb_add_man_page program name)
  if(NOT VISTORB_HELP2MAN)
    message(WARNING "help2man not found: no manual page for ${program} (scripts/install-deps)")
    return()
  endif()
  set(page "${CMAKE_CURRENT_BINARY_DIR}/${program}.1")
  add_custom_command(OUTPUT "${page}"
    COMMAND "${VISTORB_HELP2MAN}" --no-info --section=1 "--name=${name}"
            "--include=${CMAKE_CURRENT_SOURCE_DIR}/${program}.h2m"
            "--output=${page}" "$<TARGET_FILE:${program}>"
    DEPENDS ${program} ${program}.h2m
    COMMENT "Making the manual page of ${program}"
    VERBATIM)
  string(REPLACE "-" "_" target "${program}_man")
  add_custom_target(${target} ALL DEPENDS "${page}")
  install(FILES "${page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endfunction()
