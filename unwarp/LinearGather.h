// SPDX-License-Identifier: GPL-3.0-or-later
// The bilinear gather: count consecutive strip pixels from their offsets and weights.
// Called from the engine's parallel loop; each call writes only its own pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "unwarp/Sampling.h"

namespace vistorb {

// count consecutive strip pixels. readableBytes: how many bytes from lensBase on
// belong to the frame; blocks far enough from its end are read 8 bytes a row.
void GatherLinear(const std::uint8_t* lensBase, std::size_t readableBytes, std::size_t rowStride,
                  const std::int32_t* offsets, const LinearWeights* weights, std::size_t count,
                  std::uint8_t* target);

}  // namespace vistorb
