// SPDX-License-Identifier: GPL-3.0-or-later
// The first-picture phase of a conversion, on the input side: reads until a decoded
// picture is the one the engine is made from (the first that shows the lens, say).
// Nothing read here is lost: every packet, of every stream, waits here until the
// output exists. The pictures the phase decoded wait with the packets they came
// from, so that the frame loop takes them as it would have decoded them and the
// decoder goes on where the phase left it: no picture is decoded twice. When more
// pictures than a few were decoded (a dark start), only packets wait, which take
// far less memory than their pictures: the decoder is then reset, and the frame loop
// decodes the video again from its start.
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

  // A packet read in the phase.
  struct HeldPacket {
    Packet packet;
    // For a packet of the converted video that the decoder took, while pictures are
    // kept (PicturesKept): the pictures it gave on this packet that the frame loop
    // takes, and whether it failed on it. Empty and false otherwise.
    std::vector<Frame> pictures;
    bool decodeFailed = false;
  };

  // Pictures more than this are not kept: the phase falls back to packets alone.
  static constexpr std::size_t kMostKeptPictures = 4;

  FirstPictures(const ConversionContext& context, InputSide& input);

  // Counts the video packets read as processed. kept: whether the frame loop takes
  // a picture at all (one before the converted span does nothing there), so that
  // only those are kept.
  Result Read(const PictureTest& isTheOne, const PictureTest& kept);

  // Whether the decoder goes on from the phase, its pictures held with their packets;
  // otherwise it was reset, and decoder errors of the phase are counted when the frame
  // loop decodes the packets again.
  bool PicturesKept() const { return picturesKept_; }
  // Every packet read, in reading order; the phase keeps nothing once taken.
  std::vector<HeldPacket> TakePackets() { return std::move(packets_); }

 private:
  // The pictures held so far are let go: the decoder will decode them again.
  void KeepNoPictures();

  const ConversionContext& context_;
  InputSide& input_;
  std::vector<HeldPacket> packets_;
  bool picturesKept_ = true;
  std::size_t keptPictures_ = 0;
};

}  // namespace vistorb
