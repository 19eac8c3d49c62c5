# SPDX-License-Identifier: GPL-3.0-or-later
# vistorb-tonemap-bench: the HDR-to-SDR curves measured on a scene made as HLG, PQ and
# SDR (the colour clips of the tests' support). Included from bench/CMakeLists.txt.
if(TARGET vistorb_test_media)
  add_executable(vistorb-tonemap-bench "${CMAKE_CURRENT_LIST_DIR}/tonemap_bench.cpp")
  target_link_libraries(vistorb-tonemap-bench PRIVATE vistorb_core vistorb_test_media)
endif()
