// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/PictureTally.h"

#include <algorithm>
#include <cmath>
#include <limits>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace vistorb {
namespace {

bool Known(AVRational rate) { return rate.num > 0 && rate.den > 0; }

}  // namespace

void PictureTally::Expect(const AVFormatContext& input, const AVStream& video,
                          const TimeSpan& span) {
  timeBase_ = video.time_base;
  const AVRational rate = Known(video.avg_frame_rate) ? video.avg_frame_rate : video.r_frame_rate;
  framesPerSecond_ = Known(rate) ? av_q2d(rate) : 0.0;
  startMicroseconds_ = span.StartMicroseconds();
  // The video's own length; the container's covers its longest stream, which is
  // near enough where the video states none (Matroska).
  const std::int64_t videoLength = video.duration != AV_NOPTS_VALUE && video.duration > 0
                                       ? av_rescale_q(video.duration, timeBase_, AV_TIME_BASE_Q)
                                       : input.duration;
  lengthMicroseconds_ = span.DurationMicroseconds(videoLength);
  if (span.Whole() && video.nb_frames > 0) {
    expected_ = static_cast<std::int32_t>(
        std::min<std::int64_t>(video.nb_frames, std::numeric_limits<std::int32_t>::max()));
  } else if (lengthMicroseconds_ != AV_NOPTS_VALUE && framesPerSecond_ > 0.0) {
    const double frames =
        static_cast<double>(lengthMicroseconds_) / AV_TIME_BASE * framesPerSecond_;
    expected_ = static_cast<std::int32_t>(
        std::round(std::min<double>(frames, std::numeric_limits<std::int32_t>::max())));
  }
}

void PictureTally::Written(const AVFrame& picture) {
  ++written_;
  const std::int64_t timestamp = picture.best_effort_timestamp;
  if (timestamp == AV_NOPTS_VALUE) return;
  std::int64_t end = av_rescale_q(timestamp, timeBase_, AV_TIME_BASE_Q);
  if (picture.pkt_duration > 0) {
    end += av_rescale_q(picture.pkt_duration, timeBase_, AV_TIME_BASE_Q);
  } else if (framesPerSecond_ > 0.0) {
    end += std::llround(AV_TIME_BASE / framesPerSecond_);
  }
  reachedMicroseconds_ =
      reachedMicroseconds_ == AV_NOPTS_VALUE ? end : std::max(reachedMicroseconds_, end);
}

PictureCounts PictureTally::Counts() const {
  PictureCounts counts{.written = written_, .expected = expected_, .endedEarly = false};
  if (lengthMicroseconds_ == AV_NOPTS_VALUE || lengthMicroseconds_ <= 0) return counts;
  // Without timestamps the pictures are taken at the frame rate, one after another.
  std::int64_t reached = 0;
  if (reachedMicroseconds_ != AV_NOPTS_VALUE) {
    reached = reachedMicroseconds_ - startMicroseconds_;
  } else if (framesPerSecond_ > 0.0) {
    reached = std::llround(static_cast<double>(written_) * AV_TIME_BASE / framesPerSecond_);
  } else {
    return counts;
  }
  counts.endedEarly = lengthMicroseconds_ - reached > kLeewayMicroseconds;
  return counts;
}

}  // namespace vistorb
