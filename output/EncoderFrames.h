// SPDX-License-Identifier: GPL-3.0-or-later
// The pool of frames the encoder is fed from, as many as the thread plan says (the
// reading side fills one while the encoder takes another). Each owns its picture
// buffer; the encoder may keep a reference to it, so it is made writable again
// before every picture (which keeps its content).
//
// Threads: made on the reading side, then handed to the writing thread.
#pragma once

#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "common/FfmpegPtr.h"
#include "picture/YuvConversion.h"

namespace vistorb {

// count frames of the encoder's size and format; empty when a picture buffer cannot
// be had.
std::vector<Frame> MakeEncoderFrames(const AVCodecContext& encoder, int count);

// Which frames of the pool have their black bands. A frame gets them when it is
// first taken, not when the pool is made: the frames that wait in the pool are
// fresh memory, whose first touch would delay the first picture.
class FramesWithBands {
 public:
  // The bands in frame unless it has them. False when they could not be made.
  bool Fill(AVFrame& frame, const YuvConversion& toYuv);

 private:
  std::vector<const AVFrame*> filled_;
};

}  // namespace vistorb
