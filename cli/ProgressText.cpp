// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ProgressText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/DecimalText.h"

namespace vistorb::cli {
namespace {

constexpr int kBarWidth = 24;

std::string Format(const char* format, auto... values) {
  char text[128];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

std::string TimeText(double seconds) {
  const long whole = std::lround(seconds);
  if (whole >= 3600) return Format("%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  return Format("%ld:%02ld", whole / 60, whole % 60);
}

}  // namespace

int ProgressPercent(const ProgressSample& sample) {
  if (sample.expectedFrameCount <= 1) return 0;
  const double percent = static_cast<double>(sample.framesProcessed) /
                         static_cast<double>(sample.expectedFrameCount) * 100.0;
  return std::clamp(static_cast<int>(percent), 0, 100);
}

std::string ProgressBarText(const ProgressSample& sample) {
  const int percent = ProgressPercent(sample);
  const int filled = percent * kBarWidth / 100;
  // Appended in place: GCC 12 at -O3 reports a false -Wrestrict in the inlined
  // operator+ of a chain of temporaries.
  std::string text;
  text.reserve(kBarWidth + 64);
  text.append(1, '[').append(filled, '#').append(kBarWidth - filled, '-').append(1, ']');
  text += Format(" %3d%%  %d/%d frames", percent, sample.framesProcessed,
                 std::max(sample.expectedFrameCount, sample.framesProcessed));
  if (sample.framesProcessed <= 0 || sample.elapsedSeconds <= 0.0) {
    return text + "  -- fps  -:-- left";
  }
  const double rate = sample.framesProcessed / sample.elapsedSeconds;
  const int framesLeft = std::max(sample.expectedFrameCount - sample.framesProcessed, 0);
  return text + "  " + DecimalText(rate, 1) + " fps  " + TimeText(framesLeft / rate) + " left";
}

std::string ProgressLineText(const ProgressSample& sample) {
  return Format("progress: %d%% (%d/%d frames)", ProgressPercent(sample), sample.framesProcessed,
                std::max(sample.expectedFrameCount, sample.framesProcessed));
}

}  // namespace vistorb::cli
