// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/PictureTiming.h"

#include <algorithm>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace vistorb {

void PictureTiming::SetFrameRate(AVRational frameRate, AVRational timeBase) {
  if (frameRate.num > 0 && frameRate.den > 0) {
    nominalDuration_ = av_rescale_q(1, av_inv_q(frameRate), timeBase);
  }
}

std::int64_t PictureTiming::Timestamp(const AVFrame& picture) {
  std::int64_t timestamp = picture.best_effort_timestamp;
  if (timestamp == AV_NOPTS_VALUE) {
    timestamp = lastTimestamp_ == AV_NOPTS_VALUE
                    ? 0
                    : lastTimestamp_ + std::max<std::int64_t>(lastDuration_, 1);
  } else if (lastTimestamp_ != AV_NOPTS_VALUE && timestamp <= lastTimestamp_) {
    timestamp = lastTimestamp_ + 1;
  }
  lastTimestamp_ = timestamp;
  lastDuration_ = Duration(picture);
  return timestamp - origin_;
}

std::int64_t PictureTiming::Duration(const AVFrame& picture) const {
  return picture.pkt_duration > 0 ? picture.pkt_duration : nominalDuration_;
}

}  // namespace vistorb
