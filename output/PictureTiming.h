// SPDX-License-Identifier: GPL-3.0-or-later
// The timing of the pictures given to the encoder, in the input video stream's time
// base (the encoder's): each picture keeps its own timestamp where it has a usable
// one, and its own duration, else the stream's nominal one.
//
// Threads: the conversion's reading side only.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/rational.h>
}

namespace vistorb {

class PictureTiming {
 public:
  // The stream's base frame rate; a rate of 0 leaves pictures without their own
  // duration at 0.
  void SetFrameRate(AVRational frameRate, AVRational timeBase);
  // Timestamps are given counted from this one (a trimmed output starts at its start).
  void CountFrom(std::int64_t origin) { origin_ = origin; }

  // The decoder's best guess. A picture without one follows its predecessor by that
  // one's duration (a stream without any timestamps keeps its frame rate); one whose
  // timestamp does not rise follows it by one tick, since the encoder and the muxer
  // need rising timestamps. Call once per picture, in order.
  std::int64_t Timestamp(const AVFrame& picture);
  std::int64_t Duration(const AVFrame& picture) const;

 private:
  std::int64_t nominalDuration_ = 0;
  std::int64_t origin_ = 0;
  std::int64_t lastTimestamp_ = AV_NOPTS_VALUE;
  std::int64_t lastDuration_ = 0;
};

}  // namespace vistorb
