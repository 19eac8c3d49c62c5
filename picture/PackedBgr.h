// SPDX-License-Identifier: GPL-3.0-or-later
// Packed BGR24 pictures from swscale with every column written, for the BGR
// conversion and for whatever else reads a picture's BGR (the tests' decoder).
//
// Threads: one user at a time.
#pragma once

#include <opencv2/core.hpp>

#include "common/FfmpegPtr.h"

namespace vistorb {

// Where a scaler writes packed BGR24 pictures so that every column is written.
// swscale's x86 converter from planar YUV (4:2:0 and 4:2:2, even heights) writes a
// row in blocks of 16 pixels, as many blocks as cover the width rounded up to 8
// pixels; when a row's bytes cannot hold that rounded width it rounds down instead,
// so at widths with a remainder of 1 to 7 by 16 the last columns keep whatever the
// memory held. It is therefore given rows of whole 16-pixel blocks, which are then
// moved together, in the same buffer, into rows of exactly 3 x width bytes where
// these are shorter. (A block that ran past the end of a shorter row would also land
// in the next row, which a slice thread of the scaler may have written already.)
class PackedBgr {
 public:
  // False when there is no memory for a picture of this size.
  bool Make(int width, int height);
  // The picture converted by scaler (made for a picture of this size into BGR24),
  // in rows of 3 x width bytes; valid until the next call. Empty when the scaler
  // fails.
  cv::Mat Scale(SwsContext& scaler, const AVFrame& picture);

 private:
  Frame rows_;  // what the scaler writes, packed in place
};

}  // namespace vistorb
