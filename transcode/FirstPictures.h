// The first-picture phase of a conversion, on the input side: reads up to and
// including the packet that gives the picture the engine is made from. Nothing read
// here is dropped: the copied streams' packets and every picture decoded wait here
// until the output exists.
//
// Threads: the conversion's reading side only.
#pragma once

#include <functional>
#include <vector>

#include "transcode/ConversionContext.h"
#include "transcode/FfmpegPtr.h"
#include "transcode/InputSide.h"

namespace vistorb {

class FirstPictures {
 public:
  enum class Result {
    Found,      // the picture was found; what was read is held back
    NoPicture,  // the input ended without it
    Ended,      // stopped, or out of memory; nothing was shown
  };
  // Sees each decoded picture in order until it returns true.
  using PictureTest = std::function<bool(const AVFrame& picture)>;
  // A picture lost: a decoder error, or one that could not be held back.
  using FailureHandler = std::function<void()>;

  FirstPictures(const ConversionContext& context, InputSide& input);

  Result Read(const PictureTest& isTheOne, const FailureHandler& failFrame);

  // What was held back, in reading order; the phase keeps nothing once taken.
  std::vector<Packet> TakePackets() { return std::move(packets_); }
  std::vector<Frame> TakePictures() { return std::move(pictures_); }

 private:
  void HoldBack(const AVFrame& picture, const PictureTest& isTheOne,
                const FailureHandler& failFrame);

  const ConversionContext& context_;
  InputSide& input_;
  bool pending_ = true;
  std::vector<Packet> packets_;
  std::vector<Frame> pictures_;
};

}  // namespace vistorb
