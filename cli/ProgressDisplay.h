// Follows a running job's counters from the main thread: a bar redrawn in place
// on a terminal, a line at every tenth otherwise, nothing when quiet.
#pragma once

#include <chrono>

#include "cli/Console.h"
#include "job/WindowServices.h"

namespace vistorb::cli {

class ProgressDisplay {
 public:
  enum class Style { Bar, Lines, None };

  ProgressDisplay(Console& console, const WindowServices& counters, Style style);

  void Update();
  // Takes the bar off the screen at the job's end.
  void Finish();

 private:
  Console& console_;
  const WindowServices& counters_;
  const Style style_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  int lastTenthShown_ = 0;
};

}  // namespace vistorb::cli
