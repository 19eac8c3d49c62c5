# vistorb-transcode-bench: Vistorb's pipeline on one file, timed against the ffmpeg
# command by bench/transcode-bench.sh. Included from bench/CMakeLists.txt.
add_executable(vistorb-transcode-bench "${CMAKE_CURRENT_LIST_DIR}/transcode_bench.cpp")
target_link_libraries(vistorb-transcode-bench PRIVATE vistorb_core)
