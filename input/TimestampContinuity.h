// SPDX-License-Identifier: GPL-3.0-or-later
// Timestamps made continuous where an input's jump back: recordings joined by hand
// or by a recorder's split (`cat a.ts b.ts`) start again from their own zero. For
// formats that flag such discontinuities (MPEG-TS and the like), a packet whose
// decoding time falls behind its stream's last one shifts every stream from there
// on by one offset, so that the pictures and the sound stay together and every
// packet is kept. Other formats' packets are left as they are.
//
// Threads: the conversion's reading side only.
#pragma once

#include <cstdint>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace vistorb {

class TimestampContinuity {
 public:
  void Prepare(const AVFormatContext& input);
  // Call for every packet read, in reading order.
  void Apply(AVPacket& packet, const AVStream& stream);

 private:
  bool active_ = false;
  std::int64_t offset_ = 0;  // in AV_TIME_BASE units, added to every packet
  // By stream, in AV_TIME_BASE units: the decoding time the next packet should
  // have, and the last one's; AV_NOPTS_VALUE before the first.
  std::vector<std::int64_t> nextDts_;
  std::vector<std::int64_t> lastDts_;
};

}  // namespace vistorb
