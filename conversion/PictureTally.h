// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures a conversion hands to the encoder, held against what the input says
// of itself: its video's length (the container's where the stream states none) and
// frame count, for the span converted. A file cut off part way (a copy that stopped,
// a card pulled out) often keeps an index or a header that tells its whole length;
// its pictures then end early.
//
// Threads: the conversion's reading side only.
#pragma once

#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
}

#include "input/TimeSpan.h"
#include "services/ConversionOutcome.h"

namespace vistorb {

class PictureTally {
 public:
  // How far the pictures may fall short of the length before the input counts as
  // ending early: a picture or two, an audio track somewhat longer than the video,
  // a length rounded by the container, never a missing part.
  static constexpr std::int64_t kLeewayMicroseconds = 1'000'000;

  // Once the input's video stream is found.
  void Expect(const AVFormatContext& input, const AVStream& video, const TimeSpan& span);
  // A picture of the span given to the encoder.
  void Written(const AVFrame& picture);

  PictureCounts Counts() const;

 private:
  AVRational timeBase_{1, 1};
  double framesPerSecond_ = 0.0;
  std::int64_t startMicroseconds_ = 0;                 // on the input's clock
  std::int64_t lengthMicroseconds_ = AV_NOPTS_VALUE;   // of the span, as the input tells it
  std::int64_t reachedMicroseconds_ = AV_NOPTS_VALUE;  // the end of the latest picture
  std::int32_t expected_ = 0;
  std::int32_t written_ = 0;
};

}  // namespace vistorb
