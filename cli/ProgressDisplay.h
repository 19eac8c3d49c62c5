// Follows a running job's counters from the main thread: a bar redrawn in place
// on a terminal, a line at every tenth otherwise, nothing when quiet.
// Update comes from the main thread's ticks, Finish from the worker when the
// transcode ends; after Finish the display stays silent.
#pragma once

#include <chrono>
#include <mutex>

#include "cli/Console.h"
#include "services/WindowServices.h"

namespace vistorb::cli {

class ProgressDisplay {
 public:
  enum class Style { Bar, Lines, None };

  ProgressDisplay(Console& console, const WindowServices& counters, Style style);

  void Update();
  // Takes the bar off the screen, or shows the last line due (a short transcode
  // may end between two ticks).
  void Finish();

 private:
  Console& console_;
  const WindowServices& counters_;
  const Style style_;
  void Show();

  std::mutex mutex_;
  bool finished_ = false;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  int lastTenthShown_ = 0;
};

}  // namespace vistorb::cli
