// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/FrameCountEstimate.h"

#include <cmath>
#include <limits>

namespace vistorb {

std::int32_t EstimateFrameCount(AVRational baseFrameRate, std::int64_t durationMicroseconds) {
  const double framesPerSecond =
      static_cast<double>(baseFrameRate.num) / static_cast<double>(baseFrameRate.den);
  const double seconds = static_cast<double>(durationMicroseconds) / 1000000.0;
  const double product = framesPerSecond * seconds;

  constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
  std::int32_t count = lowest;
  // Truncation toward zero keeps every product above -2^31 - 1 and below 2^31.
  if (!std::isnan(product) && product > static_cast<double>(lowest) - 1.0 &&
      product < static_cast<double>(std::numeric_limits<std::int32_t>::max()) + 1.0) {
    count = static_cast<std::int32_t>(product);
  }
  if (count > 5) count -= 5;
  return count;
}

}  // namespace vistorb
