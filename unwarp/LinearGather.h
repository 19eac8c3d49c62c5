// The bilinear gather: count consecutive strip pixels from their offsets and weights.
// Called from the engine's parallel loop; each call writes only its own pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "unwarp/Sampling.h"

namespace vistorb {

// count consecutive strip pixels. wideAccess: 8 bytes may be read at every offset
// of the table, so each row of a block goes in one load.
void GatherLinear(const std::uint8_t* lensBase, std::size_t rowStride, const std::int32_t* offsets,
                  const LinearWeights* weights, std::size_t count, bool wideAccess,
                  std::uint8_t* target);

}  // namespace vistorb
