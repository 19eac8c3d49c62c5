// SPDX-License-Identifier: GPL-3.0-or-later
// The frame loop's failures, counted and shown once at the end. Where a frame failed
// decides what it costs: a failure of the input side (a damaged packet the decoder
// rejects, a picture that cannot be converted) loses that packet or picture and
// leaves a sound file; a failure of the output side (a write, the encoder) leaves the
// file incomplete.
//
// Threads: one writer at a time (the reading side before the output thread starts,
// the output thread while it runs).
#pragma once

#include <cstdint>

namespace vistorb {

enum class FailureSide { Input, Output };

struct FrameFailures {
  std::int32_t input = 0;
  std::int32_t output = 0;

  void Count(FailureSide side) { ++(side == FailureSide::Input ? input : output); }
  std::int32_t total() const { return input + output; }
};

}  // namespace vistorb
