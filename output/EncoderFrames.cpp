// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/EncoderFrames.h"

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

bool FillBands(std::vector<Frame>& frames, YuvConversion& toYuv) {
  for (std::size_t index = 0; index < frames.size(); ++index) {
    AVFrame& frame = *frames[index];
    const bool filled =
        index == 0 ? toYuv.FillBands(frame) : av_frame_copy(&frame, frames[0].get()) >= 0;
    if (!filled) return false;
  }
  return true;
}

}  // namespace vistorb
