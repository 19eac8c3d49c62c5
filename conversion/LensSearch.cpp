// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/LensSearch.h"

namespace vistorb {

bool LensSearch::Consider(const AVFrame& picture, const cv::Mat& image,
                          const ConversionSettings& settings) {
  const double seconds = SecondsIntoTheVideo(picture);
  if (image.empty()) return false;
  unwarp_.MakeEngine(image, settings, choice_);
  return unwarp_.FoundLens() || seconds >= kSearchSeconds;
}

double LensSearch::SecondsIntoTheVideo(const AVFrame& picture) {
  const std::int64_t timestamp = picture.best_effort_timestamp;
  if (picturesSeen_++ == 0) firstTimestamp_ = timestamp;
  if (timestamp != AV_NOPTS_VALUE && firstTimestamp_ != AV_NOPTS_VALUE) {
    return static_cast<double>(timestamp - firstTimestamp_) * av_q2d(stream_.time_base);
  }
  // Without timestamps, the pictures seen at the stream's rate (or a common one).
  const AVRational rate = stream_.r_frame_rate.num > 0 && stream_.r_frame_rate.den > 0
                              ? stream_.r_frame_rate
                              : AVRational{25, 1};
  return static_cast<double>(picturesSeen_ - 1) / av_q2d(rate);
}

}  // namespace vistorb
