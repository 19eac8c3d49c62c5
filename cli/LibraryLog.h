// SPDX-License-Identifier: GPL-3.0-or-later
// FFmpeg's log (av_log, which x264 writes through as well, and x265 follows) on the
// command line: only when verbose, and then as whole lines through the console, so
// that none is glued to the progress bar. Otherwise nothing of it is shown, its
// warnings and errors included: a library's own words ("EOI missing, emulating" for
// a sound JPEG, a filter's error code) say nothing a user can act on, and every
// failure is told by our own line with the library's reason in it.
//
// Threads: the library calls the log from any thread; a line is gathered per
// thread and written whole.
#pragma once

#include "cli/Console.h"

namespace vistorb::cli {

enum class Verbosity { Quiet, Normal, Verbose };

class LibraryLog {
 public:
  // Routes the library's log to the console until destroyed; one at a time.
  LibraryLog(Console& console, Verbosity verbosity);
  LibraryLog(const LibraryLog&) = delete;
  LibraryLog& operator=(const LibraryLog&) = delete;
  ~LibraryLog();

  // Nothing of the library reaches the console from the calling thread while an
  // instance lives: for looking into files that may well not be videos.
  class Silenced {
   public:
    Silenced();
    Silenced(const Silenced&) = delete;
    Silenced& operator=(const Silenced&) = delete;
    ~Silenced();
  };
};

}  // namespace vistorb::cli
