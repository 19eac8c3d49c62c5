// SPDX-License-Identifier: GPL-3.0-or-later
// Where the lens is: the one search that a conversion and a preview both make. An
// engine is made from each decoded picture from the start of the converted span on,
// with the settings of that moment and the request's unwarp choice, until one finds
// the lens or the pictures have run for the time the lens is looked for.
//
// Threads: the conversion's reading side only.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

extern "C" {
#include <libavformat/avformat.h>
}

#include "conversion/ConvertVideo.h"
#include "input/TimeSpan.h"
#include "picture/UnwarpStep.h"
#include "settings/ConversionSettings.h"

namespace vistorb {

class LensSearch {
 public:
  // How far into the video the lens is looked for.
  static constexpr double kSearchSeconds = 10.0;

  // stream: the converted one; unwarp receives the engines.
  LensSearch(const AVStream& stream, const UnwarpChoice& choice, UnwarpStep& unwarp,
             const TimeSpan& span = {})
      : stream_(stream), choice_(choice), unwarp_(unwarp), span_(span) {}

  // Pictures before the span's start are passed over: the search begins at the start.
  bool LooksAt(const AVFrame& picture) const {
    return span_.PlaceOf(picture.best_effort_timestamp, stream_.time_base) !=
           TimeSpan::Place::Before;
  }

  // One decoded picture that it looks at and its BGR image (empty when it could not
  // be converted, which makes no engine). True once the search ends: this picture's engine found
  // the lens, or the picture lies kSearchSeconds or more after the first one.
  bool Consider(const AVFrame& picture, const cv::Mat& image, const ConversionSettings& settings);

 private:
  // Of the picture, since the first one seen.
  double SecondsIntoTheVideo(const AVFrame& picture);

  const AVStream& stream_;
  const UnwarpChoice choice_;
  UnwarpStep& unwarp_;
  const TimeSpan span_;
  std::int64_t firstTimestamp_ = AV_NOPTS_VALUE;
  int picturesSeen_ = 0;
};

}  // namespace vistorb
