// SPDX-License-Identifier: GPL-3.0-or-later
// Standard error, shared by the job's messages (worker thread) and the progress
// display (main thread): whole lines, and one progress bar redrawn in place.
#pragma once

#include <mutex>
#include <string_view>

namespace vistorb::cli {

class Console {
 public:
  // A terminal gets the redrawn bar; anything else only lines.
  static bool StandardErrorIsTerminal();

  // Writes the text as one line; a bar on screen is wiped first and drawn again by
  // the next Bar call.
  void Line(std::string_view text);
  // Draws the bar line in place of the previous one (terminals only).
  void Bar(std::string_view text);
  void ClearBar();

 private:
  std::mutex mutex_;
  bool barShown_ = false;
};

}  // namespace vistorb::cli
