// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the conversions of one command, up to --jobs of them at once, each a job
// of its own (its own worker, intermediate file, events and counts),
// while the main thread follows their progress and turns a stop signal into a
// stop request for all of them.
//
// One job at a time shows a progress display per input; several show one for all
// inputs (pictures done of all, time left) and a line per input as it ends.
//
// Threads: Run belongs to the main thread; the jobs' workers report through their
// events and the main loop's.
#pragma once

#include <vector>

#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/ConversionPlan.h"
#include "cli/LibraryLog.h"
#include "cli/MainLoopEvents.h"
#include "conversion/ConvertVideo.h"

namespace vistorb::cli {

// How much the command's run tells: --quiet, --verbose or neither.
Verbosity VerbosityOf(const ConvertCommand& command);

struct BatchEnd {
  bool anyFailed = false;
  int stopSignal = 0;  // set when a signal stopped the run
};

// Returns once every started job has ended.
BatchEnd RunBatch(const ConvertCommand& command, const std::vector<PlannedConversion>& conversions,
                  Console& console, MainLoopEvents& events);

}  // namespace vistorb::cli
