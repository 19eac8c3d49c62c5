// SPDX-License-Identifier: GPL-3.0-or-later
// Where the lens is: the one search that a conversion and a preview both make. An
// engine is made from each decoded picture, with the settings of that moment and the
// request's lens choice and sampling, until one finds the lens or the pictures have
// run for the time the lens is looked for.
//
// Threads: the conversion's reading side only.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

extern "C" {
#include <libavformat/avformat.h>
}

#include "settings/ConversionSettings.h"
#include "transcode/ConvertVideo.h"
#include "transcode/UnwarpStep.h"

namespace vistorb {

class LensSearch {
 public:
  // How far into the video the lens is looked for.
  static constexpr double kSearchSeconds = 10.0;

  // stream: the converted one; unwarp receives the engines.
  LensSearch(const AVStream& stream, const UnwarpChoice& choice, UnwarpStep& unwarp)
      : stream_(stream), choice_(choice), unwarp_(unwarp) {}

  // One decoded picture and its BGR image (empty when it could not be converted, which
  // makes no engine). True once the search ends: this picture's engine found the lens,
  // or the picture lies kSearchSeconds or more after the first one.
  bool Consider(const AVFrame& picture, const cv::Mat& image, const ConversionSettings& settings);

 private:
  // Of the picture, since the first one seen.
  double SecondsIntoTheVideo(const AVFrame& picture);

  const AVStream& stream_;
  const UnwarpChoice choice_;
  UnwarpStep& unwarp_;
  std::int64_t firstTimestamp_ = AV_NOPTS_VALUE;
  int picturesSeen_ = 0;
};

}  // namespace vistorb
