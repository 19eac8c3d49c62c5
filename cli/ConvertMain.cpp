// SPDX-License-Identifier: GPL-3.0-or-later
// vistorb-convert: the conversion job of the window, for a terminal and for scripts.
// Exit status 0 when every input completed, 1 when any failed or its output was
// refused, 2 for a usage error, 128 + the signal's number when a signal stopped it.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cli/BatchRun.h"
#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/ConsoleJobEvents.h"
#include "cli/ConversionPlan.h"
#include "cli/LibraryLog.h"
#include "cli/MainLoopEvents.h"
#include "conversion/Preview.h"
#include "job/OutputDestination.h"
#include "job/StopSignals.h"
#include "job/Version.h"
#include "photo/Orientation.h"
#include "photo/PhotoMetadata.h"
#include "photo/PhotoPreview.h"
#include "plan/MachineResources.h"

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

// --help and --version: a standard output that cannot be written is an error.
int Answer(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "vistorb-convert: write error: %s\n", std::strerror(errno));
    return kExitFailed;
  }
  return kExitCompleted;
}

std::string AlreadyExistsText(const std::string& output) {
  return output + ": already exists; -y or --overwrite replaces it";
}

// Tells why the output must not be written and returns false, or returns true
// when it may. Asked of every output before any conversion starts, so that the
// user hears of it at once. An output that cannot be written is a failed save, as
// in the window; an existing one is only left alone.
bool AcceptOutput(const PlannedConversion& conversion, Console& console) {
  const DestinationCheck check = conversion.destination.Check(conversion.inputPath);
  switch (check.verdict) {
    case DestinationCheck::Verdict::Write:
      return true;
    case DestinationCheck::Verdict::IsTheInput:
    case DestinationCheck::Verdict::CannotBeWritten:
      console.Line(check.problemText);
      console.Line(conversion.inputPath + ": " + kSaveFailedText);
      return false;
    case DestinationCheck::Verdict::Ask:  // not asked here: -y is the answer
    case DestinationCheck::Verdict::LeftAlone:
      break;
  }
  console.Line(AlreadyExistsText(conversion.destination.path()));
  return false;
}

// A given lens circle must lie inside the picture of every input's converted
// stream, as its probe found it; the reason when it does not, else empty.
std::string LensOutsideAPicture(const ConvertCommand& command, const ConversionPlan& plan) {
  const LensChoice& lens = command.transcode.unwarp.lens;
  if (lens.kind != LensChoice::Kind::Given) return {};
  const int radius = lens.square.width / 2;
  const int centreX = lens.square.x + radius;
  const int centreY = lens.square.y + radius;
  for (const PlannedConversion& conversion : plan.conversions) {
    const MediaProbe& probe = conversion.probe;
    if (probe.width <= 0 || probe.height <= 0) continue;  // the conversion tells why
    // A photo's lens is placed on its upright picture.
    const cv::Size picture = conversion.photo ? UprightSize(cv::Size(probe.width, probe.height),
                                                            ReadOrientation(conversion.inputPath))
                                              : cv::Size(probe.width, probe.height);
    if (!LensSquareFits(lens.square, picture)) {
      return "--lens " + command.lensText + ": the circle of radius " + std::to_string(radius) +
             " around (" + std::to_string(centreX) + ", " + std::to_string(centreY) +
             ") does not fit in the " + std::to_string(picture.width) + " x " +
             std::to_string(picture.height) + " picture of " + conversion.inputPath;
    }
  }
  return {};
}

// "4.00 s", and from a minute on also as a clock time: "75.50 s (1:15.50)".
std::string DurationText(double seconds) {
  char text[64];
  const auto hundredths = static_cast<long long>(std::llround(seconds * 100.0));
  std::snprintf(text, sizeof text, "%lld.%02lld s", hundredths / 100, hundredths % 100);
  if (seconds < 60.0) return text;
  const long long hours = hundredths / 360000;
  const long long minutes = hundredths / 6000 % 60;
  const long long rest = hundredths % 6000;
  char clock[64];
  if (hours > 0) {
    std::snprintf(clock, sizeof clock, " (%lld:%02lld:%02lld.%02lld)", hours, minutes, rest / 100,
                  rest % 100);
  } else {
    std::snprintf(clock, sizeof clock, " (%lld:%02lld.%02lld)", minutes, rest / 100, rest % 100);
  }
  return std::string(text) + clock;
}

// A --start at or past the end of a video input, as its probe found its duration:
// the reason, else empty. An input whose duration is not known is left to the
// conversion; a photo has no time to start at.
std::string StartPastTheEnd(const ConvertCommand& command, const ConversionPlan& plan) {
  const double start = command.transcode.input.startSeconds;
  if (start <= 0.0) return {};
  for (const PlannedConversion& conversion : plan.conversions) {
    if (conversion.photo) continue;
    const double duration = conversion.probe.durationSeconds;
    if (duration > 0.0 && start >= duration) {
      return "--start " + command.startText + ": past the end of " + conversion.inputPath +
             ", which lasts " + DurationText(duration);
    }
  }
  return {};
}

// --preview: one input, no video. The PNG is checked as an output is: never the
// input, nothing but a regular file replaced, one that exists only with -y, written
// through a symbolic link.
int RunPreview(const ConvertCommand& command, const PlannedConversion& input, Console& console) {
  const std::string& inputPath = input.inputPath;
  if (const std::string refusal = InputRefusal(input); !refusal.empty()) {
    console.Line(refusal);
    return kExitFailed;
  }
  const OutputDestination preview =
      OutputDestination::Named(command.previewFile, PhotoFormat::Png,
                               command.overwrite ? OutputDestination::WhenThere::Replace
                                                 : OutputDestination::WhenThere::LeaveAlone);
  const DestinationCheck check = preview.Check(inputPath);
  if (check.verdict == DestinationCheck::Verdict::IsTheInput ||
      check.verdict == DestinationCheck::Verdict::CannotBeWritten) {
    console.Line(check.problemText);
    return kExitFailed;
  }
  if (check.verdict != DestinationCheck::Verdict::Write) {
    console.Line(AlreadyExistsText(command.previewFile));
    return kExitFailed;
  }
  ConsoleJobEvents events(console, VerbosityOf(command), inputPath);
  ConversionSettings previewSettings = command.settings;
  previewSettings.outputPath = command.previewFile;
  const SharedSettings settings(std::move(previewSettings));
  const TranscodeResult result =
      input.photo
          ? WritePhotoPreview(inputPath, check.output.targetPath, events, settings,
                              command.transcode)
          : WritePreview(inputPath, check.output.targetPath, events, settings, command.transcode);
  if (result != TranscodeResult::Succeeded) {
    console.Line(inputPath + ": no preview");
    return kExitFailed;
  }
  if (!command.quiet) console.Line("Preview of " + inputPath + " -> " + command.previewFile);
  return kExitCompleted;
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
  bool anyFailed = !plan.failures.empty();
  for (const std::string& failure : plan.failures) console.Line(failure);
  std::vector<PlannedConversion> accepted;
  for (const PlannedConversion& conversion : plan.conversions) {
    if (AcceptOutput(conversion, console)) {
      accepted.push_back(conversion);
    } else {
      anyFailed = true;
    }
  }
  const BatchEnd end = RunBatch(command, accepted, console, events);
  if (end.stopSignal != 0) {
    if (!command.quiet) console.Line("vistorb-convert: interrupted");
    return kExitSignalBase + end.stopSignal;
  }
  return anyFailed || end.anyFailed ? kExitFailed : kExitCompleted;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any file is written or thread started: a limit is a failure with its
  // reason, never the end of the process.
  IgnoreFileSizeSignal();
  FitAllocatorToAddressSpaceLimit();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const ParsedCommandLine parsed = ParseCommandLine(arguments);
  if (!parsed.command) return UsageError(parsed.error);
  const ConvertCommand& command = *parsed.command;
  if (command.help) return Answer(UsageText());
  if (command.version) return Answer(VersionBanner("vistorb-convert"));
  Console console;
  // Before the plan, which looks into the files of folder inputs.
  const LibraryLog libraryLog(console, VerbosityOf(command));
  const ConversionPlan plan = PlanConversions(command);
  if (!plan.error.empty()) return UsageError(plan.error);
  if (const std::string error = LensOutsideAPicture(command, plan); !error.empty()) {
    return UsageError(error);
  }
  if (const std::string error = StartPastTheEnd(command, plan); !error.empty()) {
    return UsageError(error);
  }
  if (!command.previewFile.empty()) {
    if (plan.conversions.empty()) {
      for (const std::string& failure : plan.failures) console.Line(failure);
      return kExitFailed;
    }
    return RunPreview(command, plan.conversions.front(), console);
  }
  return RunConversions(command, plan, console);
}
