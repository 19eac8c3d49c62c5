// SPDX-License-Identifier: GPL-3.0-or-later
// Follows running jobs' counters from the main thread: a bar redrawn in place on
// a terminal, a line at every tenth otherwise, nothing when quiet.
// Update comes from the main thread's ticks, Finish from the main thread or from a
// worker when its transcode ends; after Finish the display stays silent.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "cli/Console.h"
#include "services/ConversionEvents.h"

namespace vistorb::cli {

class ProgressDisplay {
 public:
  enum class Style { Bar, Lines, None };

  // counts is called on the thread of Update and Finish; the time runs from here.
  ProgressDisplay(Console& console, std::function<ProgressCounts()> counts, Style style);

  void Update();
  // Takes the bar off the screen, or shows the last line due (a short transcode
  // may end between two ticks).
  void Finish();

 private:
  void Show(bool last);

  Console& console_;
  const std::function<ProgressCounts()> counts_;
  const Style style_;

  std::mutex mutex_;
  bool finished_ = false;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  int lastTenthShown_ = 0;
  std::string lastLineShown_;
};

}  // namespace vistorb::cli
