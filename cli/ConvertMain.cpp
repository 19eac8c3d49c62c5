// vistorb-convert: the conversion job of the window, for a terminal and for scripts.
// Exit status 0 when every input completed, 1 when any failed or its output was
// refused, 2 for a usage error, 128 + the signal's number when a signal stopped it.
extern "C" {
#include <libavutil/log.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/ConsoleWindowServices.h"
#include "cli/ConversionPlan.h"
#include "cli/MainLoopEvents.h"
#include "cli/ProgressDisplay.h"
#include "job/ConversionJob.h"
#include "job/OutputPath.h"
#include "job/Version.h"

namespace {

constexpr int kMostDecoderThreads = 4;

using namespace vistorb;
using namespace vistorb::cli;

constexpr int kExitCompleted = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// Plus the signal's number, as shells report a program that a signal ended.
constexpr int kExitSignalBase = 128;
constexpr std::chrono::milliseconds kProgressInterval{250};

int UsageError(const std::string& error) {
  std::fprintf(stderr, "vistorb-convert: %s\n%.*s", error.c_str(),
               static_cast<int>(UsageSynopsis().size()), UsageSynopsis().data());
  std::fprintf(stderr, "Try 'vistorb-convert --help' for more information.\n");
  return kExitUsage;
}

ProgressDisplay::Style ProgressStyle(const ConvertCommand& command) {
  if (command.quiet) return ProgressDisplay::Style::None;
  return Console::StandardErrorIsTerminal() ? ProgressDisplay::Style::Bar
                                            : ProgressDisplay::Style::Lines;
}

// Why the input cannot be read, or empty when it can: the pipeline would fail on
// it without saying why.
std::string UnreadableReason(const std::string& path) {
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return std::strerror(errno);
  close(file);
  return {};
}

// Tells why the output must not be written and returns false, or returns true
// when it may. Asked of every output before any conversion starts, so that the
// user hears of it at once. An output that cannot be written is a failed save, as
// in the window; an existing one is only left alone.
bool AcceptOutput(const ConvertCommand& command, const PlannedConversion& conversion,
                  Console& console) {
  const OutputCheck check = CheckOutputPath(conversion.outputPath, conversion.inputPath);
  if (!check.Writable()) {
    console.Line(OutputProblemText(conversion.outputPath, check));
    console.Line(conversion.inputPath + ": save fail !");
    return false;
  }
  if (check.exists && !command.overwrite) {
    console.Line(conversion.outputPath + " already exists; -y or --overwrite replaces it");
    return false;
  }
  return true;
}

// How one conversion ended; stopSignal is set when a signal stopped it.
struct ConversionEnd {
  JobOutcome outcome = JobOutcome::Cancelled;
  int stopSignal = 0;
};

// Runs one job on its worker while the main thread follows its progress and turns
// a stop signal into a stop request. Returns once the worker has ended.
ConversionEnd RunOneConversion(const ConvertCommand& command, const PlannedConversion& conversion,
                               Console& console, ConsoleWindowServices& window,
                               MainLoopEvents& events) {
  if (const std::string reason = UnreadableReason(conversion.inputPath); !reason.empty()) {
    console.Line(conversion.inputPath + ": cannot be read: " + reason);
    console.Line(conversion.inputPath + ": save fail !");
    return {JobOutcome::SaveFailed, 0};
  }
  if (!command.quiet) {
    console.Line("Converting " + conversion.inputPath + " -> " + conversion.outputPath);
  }
  const SharedSettings settings(
      {command.projectionMode, command.compressWidth, conversion.outputPath});
  TranscodeOptions options;
  options.encoderThreads = command.encoderThreads;
  options.sampling = command.linearSampling ? Sampling::Linear : Sampling::Nearest;
  // The window's one thread stays the default; more encoder threads bring the
  // decoder's along, a few of them: each takes memory, and four keep up with the encoder.
  options.decoderThreads =
      command.encoderThreads == 1
          ? 1
          : std::min(command.encoderThreads == 0 ? kMostDecoderThreads : command.encoderThreads,
                     kMostDecoderThreads);
  ProgressDisplay progress(console, window, ProgressStyle(command));
  window.BeginInput(conversion.inputPath, [&progress] { progress.Finish(); });

  JobOutcome outcome = JobOutcome::Cancelled;
  ConversionJob job;
  {
    const MainLoopEvents::SignalsBlocked blocked;
    job.Start(conversion.inputPath, window, settings, options, [&](JobOutcome result) {
      outcome = result;
      events.NotifyJobFinished();
    });
  }
  int stopSignal = 0;
  for (;;) {
    const MainLoopEvents::Event event = events.Wait(kProgressInterval);
    if (event.kind == MainLoopEvents::Event::Kind::JobFinished) break;
    if (event.kind == MainLoopEvents::Event::Kind::Stop && stopSignal == 0) {
      stopSignal = event.signal;
      job.RequestStop();
      if (!command.quiet) console.Line("Stopping; a second signal ends at once.");
    }
    progress.Update();
  }
  job.Wait();
  window.EndInput();
  progress.Finish();
  // A signal that came after the job's last look at its stop still ends the run:
  // the user asked to stop, so no further input starts.
  if (stopSignal != 0) return {JobOutcome::Cancelled, stopSignal};
  return {outcome, 0};
}

int RunConversions(const ConvertCommand& command, const std::vector<PlannedConversion>& plan) {
  if (command.quiet) av_log_set_level(AV_LOG_ERROR);
  Console console;
  ConsoleWindowServices window(console, command.quiet);
  MainLoopEvents events;
  if (!events.Ready()) {
    std::perror("vistorb-convert: cannot wait for the job");
    return kExitFailed;
  }
  bool anyFailed = false;
  std::vector<const PlannedConversion*> accepted;
  for (const PlannedConversion& conversion : plan) {
    if (AcceptOutput(command, conversion, console)) {
      accepted.push_back(&conversion);
    } else {
      anyFailed = true;
    }
  }
  for (const PlannedConversion* conversion : accepted) {
    const ConversionEnd end = RunOneConversion(command, *conversion, console, window, events);
    if (end.outcome == JobOutcome::Cancelled) {
      if (!command.quiet) console.Line("Interrupted.");
      return kExitSignalBase + end.stopSignal;
    }
    anyFailed = anyFailed || end.outcome == JobOutcome::SaveFailed;
  }
  return anyFailed ? kExitFailed : kExitCompleted;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const ParsedCommandLine parsed = ParseCommandLine(arguments);
  if (!parsed.command) return UsageError(parsed.error);
  const ConvertCommand& command = *parsed.command;
  if (command.help) {
    std::fwrite(UsageText().data(), 1, UsageText().size(), stdout);
    return kExitCompleted;
  }
  if (command.version) {
    std::printf("vistorb-convert %s\n", VersionText());
    return kExitCompleted;
  }
  const ConversionPlan plan = PlanConversions(command);
  if (!plan.error.empty()) return UsageError(plan.error);
  return RunConversions(command, plan.conversions);
}
