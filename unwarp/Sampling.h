// SPDX-License-Identifier: GPL-3.0-or-later
// How the unwrap reads the lens picture at a strip pixel's coordinates.
#pragma once

#include <cstdint>

namespace vistorb {

enum class Sampling {
  Nearest,  // the pixel the truncated coordinates name (the window's way)
  Linear,   // the four pixels around the exact coordinates, weighted bilinearly
};

// The fractions of one bilinear sample, kept beside the nearest sample's offset:
// the offset names the top-left pixel of a 2 x 2 block, and these are the weights of
// its right column and its lower row, in 64ths (rounded to nearest, 0 ... 64). A
// block reaches past the lens square only with a neighbour of weight 0, which counts
// nothing (a lower row of weight 0 is not even read). Per channel:
//   upper = topLeft x (64 - right) + topRight x right, lower = the same on the next row,
//   value = (upper x (64 - bottom) + lower x bottom + 2048) >> 12.
struct LinearWeights {
  std::uint8_t right;
  std::uint8_t bottom;
};

inline constexpr std::int32_t kLinearWeightOne = 64;

}  // namespace vistorb
