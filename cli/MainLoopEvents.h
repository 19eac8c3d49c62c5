// SPDX-License-Identifier: GPL-3.0-or-later
// What the main thread waits for while a job runs: a stop signal (SIGINT from
// Ctrl-C, SIGTERM, SIGHUP when the terminal closes, SIGQUIT), the job's end, or
// the next progress tick. The first signal only writes a byte to a self-pipe;
// everything else happens on the main thread.
//
// One instance per process. The first signal asks for a clean stop. A second one
// ends the process at once, by that signal, after it has removed every
// intermediate file that exists.
#pragma once

#include <chrono>

#include "job/StopSignals.h"

namespace vistorb::cli {

class MainLoopEvents {
 public:
  struct Event {
    enum class Kind { Stop, JobFinished, Tick };
    Kind kind = Kind::Tick;
    int signal = 0;  // Stop only: the signal that asked for it
  };

  MainLoopEvents() = default;  // installs the handlers
  MainLoopEvents(const MainLoopEvents&) = delete;
  MainLoopEvents& operator=(const MainLoopEvents&) = delete;

  // False when the self-pipe could not be made; nothing can be waited for then.
  bool Ready() const;

  // Any thread.
  void NotifyJobFinished();
  // Main thread: the next event, or a Tick when none came within the interval.
  Event Wait(std::chrono::milliseconds tickInterval);

  // Threads started inside this scope (the job's worker and the encoder's own)
  // inherit a mask that blocks the stop signals, so the main thread takes them and
  // no other thread's system calls are interrupted.
  class SignalsBlocked {
   public:
    SignalsBlocked();
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;
    ~SignalsBlocked();
  };

 private:
  StopSignalPipe signals_;
};

}  // namespace vistorb::cli
