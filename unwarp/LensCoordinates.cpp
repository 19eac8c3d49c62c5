// SPDX-License-Identifier: GPL-3.0-or-later
#include "unwarp/LensCoordinates.h"

#include "unwarp/FourFloats.h"
#include "unwarp/LensCoordinatesKernel.h"

namespace vistorb {

#if defined(__x86_64__)
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

void LensCoordinatesFour(const LensRoad& road, const RowDirections& row, const float* p,
                         const float* q, std::int32_t count, float* lensX, float* lensY,
                         std::uint8_t* seen) {
  LensCoordinatesOf<FourFloats>(road, row, p, q, count, lensX, lensY, seen);
}

void LensCoordinates(const LensRoad& road, const RowDirections& row, const float* p, const float* q,
                     std::int32_t count, float* lensX, float* lensY, std::uint8_t* seen) {
#if defined(__x86_64__)
  if (HasAvx2()) {
    LensCoordinatesEight(road, row, p, q, count, lensX, lensY, seen);
    return;
  }
#endif
  LensCoordinatesFour(road, row, p, q, count, lensX, lensY, seen);
}

}  // namespace vistorb
