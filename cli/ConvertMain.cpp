// vistorb-convert: the conversion job of the window, for a terminal and for scripts.
// Exit status 0 when every input completed, 1 when any failed, 2 for a usage
// error, 130 when interrupted.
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
#include "job/Version.h"

namespace {

constexpr int kMostDecoderThreads = 4;

using namespace vistorb;
using namespace vistorb::cli;

constexpr int kExitCompleted = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;  // 128 + SIGINT, as shells report it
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

// Runs one job on its worker while the main thread follows its progress and turns
// an interrupt into a stop request. Returns once the worker has ended.
JobOutcome RunOneConversion(const ConvertCommand& command, const PlannedConversion& conversion,
                            Console& console, ConsoleWindowServices& window,
                            MainLoopEvents& events) {
  if (const std::string reason = UnreadableReason(conversion.inputPath); !reason.empty()) {
    console.Line(conversion.inputPath + ": cannot be read: " + reason);
    console.Line(conversion.inputPath + ": save fail !");
    return JobOutcome::SaveFailed;
  }
  if (!command.quiet) {
    console.Line("Converting " + conversion.inputPath + " -> " + conversion.outputPath);
  }
  const SharedSettings settings(
      {command.projectionMode, command.compressWidth, conversion.outputPath});
  TranscodeOptions options;
  options.encoderThreads = command.encoderThreads;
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
  bool interrupted = false;
  for (;;) {
    const MainLoopEvents::Event event = events.Wait(kProgressInterval);
    if (event == MainLoopEvents::Event::JobFinished) break;
    if (event == MainLoopEvents::Event::Interrupted) {
      interrupted = true;
      job.RequestStop();
    }
    progress.Update();
  }
  job.Wait();
  window.EndInput();
  progress.Finish();
  // An interrupt that came after the job's last look at its stop still ends the run:
  // the user asked to stop, so no further input starts.
  return interrupted ? JobOutcome::Cancelled : outcome;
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
  for (const PlannedConversion& conversion : plan) {
    const JobOutcome outcome = RunOneConversion(command, conversion, console, window, events);
    if (outcome == JobOutcome::Cancelled) {
      if (!command.quiet) console.Line("Interrupted.");
      return kExitInterrupted;
    }
    anyFailed = anyFailed || outcome == JobOutcome::SaveFailed;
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
