// SPDX-License-Identifier: GPL-3.0-or-later
// The pipeline's canvas for the engine's output: width x height 8-bit BGR in fresh
// anonymous pages. Only the placement rows are ever written; the rows around them
// stay untouched pages, which read as zero (black) and take no memory.
//
// Threads: used by one thread at a time.
#pragma once

#include <cstddef>
#include <opencv2/core.hpp>

namespace vistorb {

class BlackCanvas {
 public:
  BlackCanvas() = default;
  BlackCanvas(const BlackCanvas&) = delete;
  BlackCanvas& operator=(const BlackCanvas&) = delete;
  ~BlackCanvas();

  // placement: full-width rows of the canvas. False when it is not, or when the pages
  // cannot be had; the canvas is then empty.
  bool Make(int width, int height, const cv::Rect& placement);
  void Release();

  bool empty() const { return image_.empty(); }
  // The whole canvas, and a view of its placement rows; neither owns the pages.
  const cv::Mat& image() const { return image_; }
  const cv::Mat& placed() const { return placed_; }

 private:
  void* pages_ = nullptr;
  std::size_t size_ = 0;
  cv::Mat image_;
  cv::Mat placed_;
};

}  // namespace vistorb
