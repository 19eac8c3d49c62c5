// SPDX-License-Identifier: GPL-3.0-or-later
// The progress bar's position from the two counters of a running job.
#pragma once

#include <cstdint>
#include <optional>

namespace vistorb {

// framesProcessed / expectedFrameCount * 100 in double, truncated toward zero, not
// clamped (a job that passes its estimate gives more than 100). Empty while
// expectedFrameCount is 1 or less: the bar then keeps its position.
std::optional<std::int64_t> ProgressPosition(std::int32_t framesProcessed,
                                             std::int32_t expectedFrameCount);

// What the bar can show of a position: 0 to 100, above 100 full.
int ShownProgress(std::int64_t position);

}  // namespace vistorb
