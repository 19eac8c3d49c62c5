# SPDX-License-Identifier: GPL-3.0-or-later
# vistorb-unwarp-bench: the unwarp engine's set-up and per-frame unwrap, beside
# cv::remap with the same table. Included from bench/CMakeLists.txt.
find_package(benchmark REQUIRED)

add_executable(vistorb-unwarp-bench "${CMAKE_CURRENT_LIST_DIR}/UnwarpBench.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/UnwarpQuality.cpp" "${CMAKE_CURRENT_LIST_DIR}/ViewBench.cpp")
target_link_libraries(vistorb-unwarp-bench PRIVATE vistorb_core benchmark::benchmark)
