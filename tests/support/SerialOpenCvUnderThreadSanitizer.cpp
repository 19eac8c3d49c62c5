// SPDX-License-Identifier: GPL-3.0-or-later
// ThreadSanitizer cannot see how TBB (not instrumented) hands OpenCV's parallel
// loop bodies to its worker threads and back, so it would report every loop body
// against its caller. In the thread-sanitizer build these tests run OpenCV's loops
// on the calling thread; the job's own threads are checked as they are.
#if defined(__SANITIZE_THREAD__)
#include <opencv2/core/utility.hpp>

namespace {

const bool openCvLoopsSerial = [] {
  cv::setNumThreads(1);
  return true;
}();

}  // namespace
#endif
