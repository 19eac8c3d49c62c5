# SPDX-License-Identifier: GPL-3.0-or-later
# vistorb-transcode-bench: Vistorb's pipeline on one file, timed against the ffmpeg
# command by bench/transcode-bench.sh. Included from bench/CMakeLists.txt.
add_executable(vistorb-transcode-bench "${CMAKE_CURRENT_LIST_DIR}/transcode_bench.cpp")
target_link_libraries(vistorb-transcode-bench PRIVATE vistorb_core)

# vistorb-unwrap-raw: the encoder's pictures as raw YUV, for timing the encoder alone
# (bench/throughput-bench.sh).
add_executable(vistorb-unwrap-raw "${CMAKE_CURRENT_LIST_DIR}/unwrap_raw.cpp")
target_link_libraries(vistorb-unwrap-raw PRIVATE vistorb_core)
