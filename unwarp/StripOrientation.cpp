// SPDX-License-Identifier: GPL-3.0-or-later
#include "unwarp/StripOrientation.h"

#include <cmath>

namespace vistorb {

std::int32_t YawColumns(double yawDegrees, std::int32_t columns) {
  if (columns <= 0 || !std::isfinite(yawDegrees)) return 0;
  const double turns = yawDegrees / 360.0 - std::floor(yawDegrees / 360.0);
  const auto shift = static_cast<std::int64_t>(std::llround(turns * columns)) % columns;
  return static_cast<std::int32_t>(shift);
}

}  // namespace vistorb
