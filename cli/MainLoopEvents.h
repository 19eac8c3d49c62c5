// What the main thread waits for while a job runs: Ctrl-C (SIGINT) or SIGTERM,
// the job's end, or the next progress tick. The signal handler only writes a
// byte to a self-pipe; everything else happens on the main thread.
//
// One instance per process. The first signal asks for a clean stop; the handler
// is then reset, so a second one ends the process at once.
#pragma once

#include <chrono>

namespace vistorb::cli {

class MainLoopEvents {
 public:
  enum class Event { Interrupted, JobFinished, Tick };

  MainLoopEvents();  // installs the handlers
  MainLoopEvents(const MainLoopEvents&) = delete;
  MainLoopEvents& operator=(const MainLoopEvents&) = delete;
  ~MainLoopEvents();  // restores the previous handlers

  // False when the self-pipe could not be made; nothing can be waited for then.
  bool Ready() const;

  // Any thread.
  void NotifyJobFinished();
  // Main thread: the next event, or Tick when none came within the interval.
  Event Wait(std::chrono::milliseconds tickInterval);

  // Threads started inside this scope (the job's worker and the encoder's own)
  // inherit a mask that blocks the two signals, so the main thread takes them and
  // no other thread's system calls are interrupted.
  class SignalsBlocked {
   public:
    SignalsBlocked();
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;
    ~SignalsBlocked();
  };
};

}  // namespace vistorb::cli
