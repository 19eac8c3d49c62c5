# SPDX-License-Identifier: GPL-3.0-or-later
# vistorb_check_release_history(): the version is written once, in project(), and
# both programs' --version take it from there. debian/changelog and the AppStream
# data must list the same releases with the same dates, newest first, the newest
# being the project's version; CMake refuses to configure otherwise.
function(vistorb_check_release_history)
  set(changelog "${PROJECT_SOURCE_DIR}/debian/changelog")
  set(metainfo "${PROJECT_SOURCE_DIR}/resources/org.vistorb.vistorb.metainfo.xml")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${changelog}" "${metainfo}")

  # debian/changelog: "vistorb (VERSION) ..." and its trailer's RFC 5322 date.
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(changelog_releases "")
  file(STRINGS "${changelog}" lines)
  foreach(line IN LISTS lines)
    if(line MATCHES "^vistorb \\(([^)]+)\\) ")
      set(version "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^ -- .*>  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
      set(day "${CMAKE_MATCH_1}")
      set(year "${CMAKE_MATCH_3}")
      list(FIND months "${CMAKE_MATCH_2}" month)
      math(EXPR month "${month} + 1")
      foreach(part day month)
        string(LENGTH "${${part}}" length)
        if(length EQUAL 1)
          set(${part} "0${${part}}")
        endif()
      endforeach()
      list(APPEND changelog_releases "${version} of ${year}-${month}-${day}")
    endif()
  endforeach()

  file(READ "${metainfo}" text)
  string(REGEX MATCHALL "<release version=\"[^\"]*\" date=\"[^\"]*\"" found "${text}")
  set(metainfo_releases "")
  foreach(release IN LISTS found)
    string(REGEX REPLACE "<release version=\"([^\"]*)\" date=\"([^\"]*)\"" "\\1 of \\2" release
           "${release}")
    list(APPEND metainfo_releases "${release}")
  endforeach()

  list(GET changelog_releases 0 newest)
  if(NOT newest MATCHES "^${PROJECT_VERSION} of ")
    message(FATAL_ERROR "debian/changelog's newest release is ${newest}, "
                        "not the project's version ${PROJECT_VERSION}")
  endif()
  if(NOT changelog_releases STREQUAL metainfo_releases)
    message(FATAL_ERROR "debian/changelog lists the releases ${changelog_releases}, "
                        "the AppStream data ${metainfo_releases}")
  endif()
endfunction()
