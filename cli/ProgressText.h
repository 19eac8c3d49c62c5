// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of the progress display, from the two counters and the time so far.
#pragma once

#include <cstdint>
#include <string>

namespace vistorb::cli {

struct ProgressSample {
  std::int32_t framesProcessed = 0;
  std::int32_t expectedFrameCount = 1;  // an estimate; 1 or less: not known yet
  double elapsedSeconds = 0.0;
};

// Whole percent, 0 to 100 (the estimate may be passed), 0 while the count is unknown.
int ProgressPercent(const ProgressSample& sample);

// "[#######-------------]  35%  105/300 frames  52.5 fps  0:03 left"
std::string ProgressBarText(const ProgressSample& sample);

// "progress: 30% (90/300 frames)"
std::string ProgressLineText(const ProgressSample& sample);

}  // namespace vistorb::cli
