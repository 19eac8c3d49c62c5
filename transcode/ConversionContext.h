// SPDX-License-Identifier: GPL-3.0-or-later
// What every part of one conversion shares: the window that hosts it, the stop
// token and the I/O interrupt made from it, and the rule that a stopped conversion
// shows no message.
//
// Threads: made on the job's worker thread. Stopped() and the interrupt may be
// called from any thread; Report() only from the worker thread.
#pragma once

#include <stop_token>
#include <string>

extern "C" {
#include <libavformat/avio.h>
}

#include "services/WindowServices.h"

namespace vistorb {

class ConversionContext {
 public:
  ConversionContext(WindowServices& window, std::stop_token stop);
  // The interrupt points at the token, so the context stays where it was made.
  ConversionContext(const ConversionContext&) = delete;
  ConversionContext& operator=(const ConversionContext&) = delete;

  WindowServices& window() const { return window_; }
  const std::stop_token& stop() const { return stop_; }
  bool Stopped() const { return stop_.stop_requested(); }
  // Ends blocking FFmpeg I/O once the stop is requested.
  const AVIOInterruptCB& interrupt() const { return interrupt_; }

  // A message box, unless stopped: whatever failed then, failed because of the stop.
  void Report(const std::string& text) const;

 private:
  static int Interrupted(void* stopToken);

  WindowServices& window_;
  const std::stop_token stop_;
  AVIOInterruptCB interrupt_{};
};

// The library's text for an error code.
std::string ErrorText(int error);

// The stops that show the user no message still leave a line in the library's log
// (standard error), so a developer or a terminal user can tell why.
void LogSilentStop(const std::string& what, int error);

}  // namespace vistorb
