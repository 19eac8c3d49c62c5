// SPDX-License-Identifier: GPL-3.0-or-later
// The parallel loops of each picture's own work (the gather along the lens, the
// colour conversions), run by the runner the program installs, else by the image
// library's loops. The library runs one loop of the process in parallel at a time
// (one flag for the whole process): a loop that another thread starts meanwhile runs
// serially on its caller. A program that converts several inputs at once installs a
// runner that takes every conversion's loops at once (job/ImageLoopThreads.h).
//
// Threads: any thread may run a loop. The runner is installed before any loop runs
// and lives as long as the process.
#pragma once

#include <functional>
#include <opencv2/core.hpp>

namespace vistorb {

class ImageLoopRunner {
 public:
  using Body = void (*)(int start, int end, void* data);
  // Runs body over the tasks [0, tasks), each task once, in calls of one or more
  // tasks, and returns when all have returned. What a body throws reaches this
  // caller, once its loop has ended.
  virtual void RunLoop(int tasks, Body body, void* data) = 0;

 protected:
  ~ImageLoopRunner() = default;
};

// The runner of every later loop (null gives them back to the image library); the
// runner installed until then.
ImageLoopRunner* InstallImageLoopRunner(ImageLoopRunner* runner);

// As cv::parallel_for_: body over parts of range, which together cover it once.
void RunImageLoop(const cv::Range& range, const std::function<void(const cv::Range&)>& body);

}  // namespace vistorb
