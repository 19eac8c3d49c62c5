// SPDX-License-Identifier: GPL-3.0-or-later
// The stop signals of a program that runs conversions: SIGINT (Ctrl-C), SIGTERM,
// SIGHUP (the terminal closing) and SIGQUIT. The first one only writes its number
// to a self-pipe, for the program's main loop to read and stop cleanly; a second
// one ends the process at once, by that signal, after it has removed every
// conversion's work folder that exists (WorkFolder). A call that the signal
// interrupts is not restarted: it ends with EINTR.
//
// A write past the file-size limit (ulimit -f) would raise SIGXFSZ, whose default
// ends the process at once and leaves its work folders behind: the pipe ignores it
// for the rest of the process, so that the write fails with EFBIG ("File too
// large") and the conversion fails with that reason, as on a full disk.
//
// One instance per process. Any thread may take the signals; the pipe is read by
// the program's main thread.
#pragma once

#include <signal.h>

namespace vistorb {

// SIGXFSZ ignored from now on, in every thread; before the program writes a file
// or starts a thread. The pipe calls it too.
void IgnoreFileSizeSignal();

class StopSignalPipe {
 public:
  StopSignalPipe();  // installs the handlers
  StopSignalPipe(const StopSignalPipe&) = delete;
  StopSignalPipe& operator=(const StopSignalPipe&) = delete;
  ~StopSignalPipe();  // restores the previous handlers

  // False when the pipe could not be made; no signal is handled then.
  bool Ready() const;
  // Readable while a byte waits: for poll or a socket notifier.
  int readEnd() const;
  // Any thread: a byte of the program's own beside the signal numbers (all below 32).
  void Post(unsigned char byte) const;
  // The next byte, without waiting; -1 when none waits.
  int Take() const;

  // The four signals, to block in threads that should never take them.
  static sigset_t Signals();
};

}  // namespace vistorb
