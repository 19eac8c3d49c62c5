// SPDX-License-Identifier: GPL-3.0-or-later
#include "unwarp/ImageLoops.h"

#include <atomic>

namespace vistorb {
namespace {

std::atomic<ImageLoopRunner*> installedRunner{nullptr};

struct RangeLoop {
  const cv::Range& range;
  const std::function<void(const cv::Range&)>& body;
};

void RunPart(int start, int end, void* data) {
  const RangeLoop& loop = *static_cast<const RangeLoop*>(data);
  loop.body(cv::Range(loop.range.start + start, loop.range.start + end));
}

}  // namespace

ImageLoopRunner* InstallImageLoopRunner(ImageLoopRunner* runner) {
  return installedRunner.exchange(runner);
}

void RunImageLoop(const cv::Range& range, const std::function<void(const cv::Range&)>& body) {
  if (range.empty()) return;
  ImageLoopRunner* const runner = installedRunner.load();
  if (runner == nullptr) {
    cv::parallel_for_(range, body);
    return;
  }
  RangeLoop loop{range, body};
  runner->RunLoop(range.size(), RunPart, &loop);
}

}  // namespace vistorb
