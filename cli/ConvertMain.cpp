// vistorb-convert: the conversion job of the window, for a terminal and for scripts.
// Exit status 0 when every input completed, 1 when any failed or its output was
// refused, 2 for a usage error, 128 + the signal's number when a signal stopped it.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/BatchRun.h"
#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/ConversionPlan.h"
#include "cli/LibraryLog.h"
#include "cli/MainLoopEvents.h"
#include "job/OutputPath.h"
#include "job/Version.h"

namespace {

using namespace vistorb;
using namespace vistorb::cli;

constexpr int kExitCompleted = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// Plus the signal's number, as shells report a program that a signal ended.
constexpr int kExitSignalBase = 128;

int UsageError(const std::string& error) {
  std::fprintf(stderr, "vistorb-convert: %s\n%.*s", error.c_str(),
               static_cast<int>(UsageSynopsis().size()), UsageSynopsis().data());
  std::fprintf(stderr, "Try 'vistorb-convert --help' for more information.\n");
  return kExitUsage;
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

int RunConversions(const ConvertCommand& command, const ConversionPlan& plan, Console& console) {
  if (!command.quiet) {
    for (const std::string& note : plan.notes) console.Line(note);
  }
  if (const std::string error = MakeOutputFolder(command); !error.empty()) {
    console.Line("vistorb-convert: " + error);
    return kExitFailed;
  }
  MainLoopEvents events;
  if (!events.Ready()) {
    std::perror("vistorb-convert: cannot wait for the job");
    return kExitFailed;
  }
  bool anyFailed = false;
  std::vector<PlannedConversion> accepted;
  for (const PlannedConversion& conversion : plan.conversions) {
    if (AcceptOutput(command, conversion, console)) {
      accepted.push_back(conversion);
    } else {
      anyFailed = true;
    }
  }
  const BatchEnd end = RunBatch(command, accepted, console, events);
  if (end.stopSignal != 0) {
    if (!command.quiet) console.Line("Interrupted.");
    return kExitSignalBase + end.stopSignal;
  }
  return anyFailed || end.anyFailed ? kExitFailed : kExitCompleted;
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
  Console console;
  // Before the plan, which looks into the files of folder inputs.
  const LibraryLog libraryLog(console, VerbosityOf(command));
  const ConversionPlan plan = PlanConversions(command);
  if (!plan.error.empty()) return UsageError(plan.error);
  return RunConversions(command, plan, console);
}
