// SPDX-License-Identifier: GPL-3.0-or-later
// A stream that the output container cannot hold as it is, made into one it can:
// decoded and encoded again by the output side's thread, packet by packet in
// reading order.
//
// Threads: set up on the reading side before the header is written; converts on the
// output side's thread only.
#pragma once

#include <functional>

#include "common/FfmpegPtr.h"
#include "common/FrameFailures.h"

namespace vistorb {

class StreamConversion {
 public:
  // Writes one packet of the converted stream, timed in timeBase(); false when the
  // write failed (the output then halts, and the conversion stops writing).
  using Write = std::function<bool(AVPacket& packet)>;

  virtual ~StreamConversion() = default;

  // One packet of the input stream, in its time base (null: what the coders still
  // hold). Counts its failures: a packet the decoder rejects on the input side, an
  // encoder that refuses on the output side.
  virtual void Convert(const AVPacket* packet, const Write& write, FrameFailures& failures) = 0;
  // The output stream's parameters and time base, once set up.
  virtual bool Describe(AVStream& output) const = 0;
  // The time base of the packets it writes.
  virtual AVRational timeBase() const = 0;
};

}  // namespace vistorb
