// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ProgressPosition.h"

#include <algorithm>

namespace vistorb {

std::optional<std::int64_t> ProgressPosition(std::int32_t framesProcessed,
                                             std::int32_t expectedFrameCount) {
  if (expectedFrameCount <= 1) return std::nullopt;
  const double position =
      static_cast<double>(framesProcessed) / static_cast<double>(expectedFrameCount) * 100.0;
  return static_cast<std::int64_t>(position);
}

int ShownProgress(std::int64_t position) {
  return static_cast<int>(std::clamp<std::int64_t>(position, 0, 100));
}

}  // namespace vistorb
