// SPDX-License-Identifier: GPL-3.0-or-later
// FFmpeg's log (av_log, which x264 writes through as well) on the command line:
// whole lines through the console, so that none is glued to the progress bar.
// Warnings and errors always reach standard error (errors only when quiet); the
// library's chatter (stream descriptions, the encoder's settings and statistics)
// only when verbose.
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
