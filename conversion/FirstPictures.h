// SPDX-License-Identifier: GPL-3.0-or-later
// The first-picture phase of a conversion, on the input side: reads until a decoded
// picture is the one the engine is made from (the first that shows the lens, say).
// Nothing read here is lost: every packet, of every stream, waits here until the
// output exists, and the decoder is reset, so the frame loop decodes the video again
// from its start and every picture reaches the output. Packets, not pictures, wait:
// seconds of compressed video take far less memory than their decoded pictures.
//
// Threads: the conversion's reading side only.
#pragma once

#include <functional>
#include <vector>

#include "common/ConversionContext.h"
#include "common/FfmpegPtr.h"
#include "input/InputSide.h"

namespace vistorb {

class FirstPictures {
 public:
  enum class Result {
    Found,      // a picture passed the test
    NoPicture,  // the input ended before one did
    Ended,      // stopped, or out of memory; nothing was shown
  };
  // Sees each decoded picture in order until it returns true.
  using PictureTest = std::function<bool(const AVFrame& picture)>;

  FirstPictures(const ConversionContext& context, InputSide& input);

  // Counts the video packets read as processed; decoder errors here are counted when
  // the frame loop decodes the packets again.
  Result Read(const PictureTest& isTheOne);

  // Every packet read, in reading order; the phase keeps nothing once taken.
  std::vector<Packet> TakePackets() { return std::move(packets_); }

 private:
  const ConversionContext& context_;
  InputSide& input_;
  std::vector<Packet> packets_;
};

}  // namespace vistorb
