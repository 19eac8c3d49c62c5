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

  // From now on, of each picture, only the rows and columns of part (with a margin,
  // within the picture) are converted where that gives their bytes as the whole
  // picture's conversion does: in the formats whose converter takes no neighbour
  // into a pixel (8-bit 4:2:0 and 4:2:2 of even sizes). The rest of the picture holds
  // what an earlier conversion left there. An empty part converts whole pictures.
  void ConvertOnly(const cv::Rect& part) { part_ = part; }

 private:
  // The part converted of a picture of the prepared format and size: empty for the
  // whole picture.
  cv::Rect PartToConvert() const;

  // Made in this order; the scalers go first.
  PackedBgr target_;
  SwsContextPtr scaler_;
  SwsContextPtr partScaler_;  // for partScaled_, in the prepared format
  cv::Rect partScaled_;
  cv::Rect part_;
  int mostThreads_;
  int width_ = 0;
  int height_ = 0;
  AVPixelFormat sourceFormat_ = AV_PIX_FMT_NONE;
  ColourDescription colours_;
};

}  // namespace vistorb
