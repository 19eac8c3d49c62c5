// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/EncoderFrames.h"

#include <algorithm>

namespace vistorb {

std::vector<Frame> MakeEncoderFrames(const AVCodecContext& encoder, int count) {
  std::vector<Frame> frames;
  for (int made = 0; made < count; ++made) {
    Frame frame(av_frame_alloc());
    if (!frame) return {};
    frame->format = encoder.pix_fmt;
    frame->width = encoder.width;
    frame->height = encoder.height;
    if (av_frame_get_buffer(frame.get(), 32) < 0) return {};
    frames.push_back(std::move(frame));
  }
  return frames;
}

bool FramesWithBands::Fill(AVFrame& frame, const YuvConversion& toYuv) {
  if (std::find(filled_.begin(), filled_.end(), &frame) != filled_.end()) return true;
  if (!toYuv.FillBands(frame)) return false;
  filled_.push_back(&frame);
  return true;
}

}  // namespace vistorb
