// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion of decoded pictures into the packed 8-bit BGR that the unwarp
// engine reads, with the matrix and range the picture is described by: one scaler
// and one buffer, made for a picture format, size and description and made again
// when a picture comes in another. Large pictures are converted by the scaler's own
// threads, each taking a band of the rows with the whole picture in view, which
// gives the bytes of one thread.
//
// Threads: used by the conversion's reading side only.
#pragma once

#include <opencv2/core.hpp>

#include "common/FfmpegPtr.h"
#include "picture/ColourDescription.h"
#include "picture/PackedBgr.h"

namespace vistorb {

class BgrConversion {
 public:
  // mostThreads: the scaler's threads at most; a picture takes one for each 128 of
  // its rows, up to that.
  explicit BgrConversion(int mostThreads) : mostThreads_(mostThreads) {}

  // False when the buffer or the scaler could not be made; the conversion is then
  // empty and made again by the next Convert.
  bool Prepare(int width, int height, AVPixelFormat format, const ColourDescription& colours);

  // The picture in BGR, from its own format and size: a header on the buffer, valid
  // until the next call. Empty when the conversion could not be made.
  cv::Mat Convert(const AVFrame& picture);
  // The same, for a picture whose description the caller has already read.
  cv::Mat Convert(const AVFrame& picture, const ColourDescription& colours);
  // The description of the pictures the conversion is made for.
  const ColourDescription& colours() const { return colours_; }

 private:
  // Made in this order; the scaler goes first.
  PackedBgr target_;
  SwsContextPtr scaler_;
  int mostThreads_;
  int width_ = 0;
  int height_ = 0;
  AVPixelFormat sourceFormat_ = AV_PIX_FMT_NONE;
  ColourDescription colours_;
};

}  // namespace vistorb
