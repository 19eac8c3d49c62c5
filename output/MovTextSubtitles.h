// SPDX-License-Identifier: GPL-3.0-or-later
// Text subtitles that the output container refuses (SubRip, ASS, WebVTT, ...), made
// into the MP4's own timed text (mov_text), each at its own time.
//
// Threads: see StreamConversion.
#pragma once

#include "output/StreamConversion.h"

namespace vistorb {

class MovTextSubtitles final : public StreamConversion {
 public:
  // The decoder for input and the mov_text encoder. False when either cannot be had:
  // the stream is then left out.
  bool Open(const AVStream& input);

  bool Describe(AVStream& output) const override;
  void Convert(const AVPacket* packet, const Write& write, FrameFailures& failures) override;
  AVRational timeBase() const override { return timeBase_; }

 private:
  AVRational timeBase_{0, 1};
  bool writeFailed_ = false;

  // Made in this order, freed in the reverse one.
  CodecContext decoder_;
  CodecContext encoder_;
};

}  // namespace vistorb
