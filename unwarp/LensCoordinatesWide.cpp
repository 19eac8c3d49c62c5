// SPDX-License-Identifier: GPL-3.0-or-later
// LensCoordinates eight pixels at a time: compiled for AVX2 (and nothing beyond it, no
// FMA, so that every operation rounds as the four-wide one does), called only where
// the processor has it.
#if defined(__AVX2__)
#include "unwarp/EightFloats.h"
#include "unwarp/LensCoordinatesKernel.h"

namespace vistorb {

void LensCoordinatesEight(const LensRoad& road, const RowDirections& row, const float* p,
                          const float* q, std::int32_t count, float* lensX, float* lensY,
                          std::uint8_t* seen) {
  LensCoordinatesOf<EightFloats>(road, row, p, q, count, lensX, lensY, seen);
}

}  // namespace vistorb
#endif
