// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ConversionPlan.h"

#include <filesystem>
#include <system_error>

#include "cli/VideoFiles.h"
#include "input/InputFile.h"

namespace vistorb::cli {
namespace {

namespace fs = std::filesystem;

// Two names of one file: the same existing file (links included), or the same
// place once resolved.
bool SameFile(const fs::path& first, const fs::path& second) {
  std::error_code error;
  if (fs::equivalent(first, second, error)) return true;
  const fs::path firstResolved = fs::weakly_canonical(fs::absolute(first), error);
  if (error) return false;
  const fs::path secondResolved = fs::weakly_canonical(fs::absolute(second), error);
  return !error && firstResolved == secondResolved;
}

OutputDestination DestinationFor(const ConvertCommand& command, const std::string& inputPath,
                                 std::optional<PhotoFormat> photo) {
  const auto whenThere = command.overwrite ? OutputDestination::WhenThere::Replace
                                           : OutputDestination::WhenThere::LeaveAlone;
  if (!command.outputFolder.empty()) {
    return OutputDestination::InFolder(inputPath, command.outputFolder, photo, whenThere);
  }
  if (!command.outputFile.empty()) {
    return OutputDestination::Named(command.outputFile, photo, whenThere);
  }
  return OutputDestination::Default(photo, whenThere);
}

PlannedConversion Planned(const ConvertCommand& command, const std::string& inputPath,
                          MediaProbe probe) {
  const std::optional<PhotoFormat> photo = PhotoFormatOf(probe);
  return {inputPath, DestinationFor(command, inputPath, photo), std::move(probe), photo};
}

// ", not .mkv", or nothing for a name without an extension.
std::string NotThe(const std::string& path) {
  const std::string extension = fs::path(path).extension().string();
  return extension.empty() ? std::string() : ", not " + extension;
}

// A video is written as an MP4, a photo as a JPEG or PNG, a preview as a PNG: a name
// that says otherwise would give a file that no program opens as what its name says.
// Inputs that are no video or photo are refused on their own.
std::string OutputNameMismatch(const ConvertCommand& command,
                               const std::vector<PlannedConversion>& conversions) {
  for (const PlannedConversion& conversion : conversions) {
    if (!conversion.probe.VideoOrPhoto()) continue;
    const OutputDestination& destination = conversion.destination;
    if (destination.NameSaysWhatItHolds()) continue;
    const std::string& output = destination.path();
    if (destination.IsPhoto()) {
      return "the input '" + conversion.inputPath +
             "' is a photo and is written as a photo: the output '" + output +
             "' needs the extension .jpg, .jpeg or .png" + NotThe(output);
    }
    return "the input '" + conversion.inputPath +
           "' is a video and is written as an MP4: the output '" + output +
           "' needs the extension .mp4 or .m4v" + NotThe(output);
  }
  if (!command.previewFile.empty() && PhotoFormatOfName(command.previewFile) != PhotoFormat::Png) {
    return "--preview writes a PNG: '" + command.previewFile + "' needs the extension .png" +
           NotThe(command.previewFile);
  }
  return {};
}

std::string FindConflict(const std::vector<PlannedConversion>& conversions) {
  for (std::size_t index = 0; index < conversions.size(); ++index) {
    const std::string& output = conversions[index].destination.path();
    for (const PlannedConversion& other : conversions) {
      if (SameFile(output, other.inputPath)) {
        return "the output '" + output + "' would replace the input '" + other.inputPath + "'";
      }
    }
    for (std::size_t earlier = 0; earlier < index; ++earlier) {
      if (SameFile(output, conversions[earlier].destination.path())) {
        return "the inputs '" + conversions[earlier].inputPath + "' and '" +
               conversions[index].inputPath + "' would both be written to '" + output + "'";
      }
    }
  }
  return {};
}

}  // namespace

ConversionPlan PlanConversions(const ConvertCommand& command) {
  ConversionPlan plan;
  std::error_code error;
  if (!command.outputFolder.empty() && fs::exists(command.outputFolder, error) &&
      !fs::is_directory(command.outputFolder, error)) {
    plan.error = "the output folder '" + command.outputFolder + "' is not a folder";
    return plan;
  }
  for (const std::string& input : command.inputs) {
    if (!fs::is_directory(input, error)) {
      plan.conversions.push_back(Planned(command, input, ProbeQuietly(input)));
      continue;
    }
    if (command.outputFolder.empty()) {
      plan.error = "the folder '" + input + "' as input needs -d DIR for its outputs";
      break;
    }
    FolderContents contents = InputsInFolder(input);
    if (!contents.error.empty()) {
      plan.error = contents.error;
      break;
    }
    for (ProbedFile& found : contents.inputs) {
      plan.conversions.push_back(Planned(command, found.path, std::move(found.probe)));
    }
    plan.notes.insert(plan.notes.end(), contents.skipped.begin(), contents.skipped.end());
    plan.failures.insert(plan.failures.end(), contents.unreadable.begin(),
                         contents.unreadable.end());
  }
  if (plan.error.empty() && plan.conversions.empty() && plan.failures.empty()) {
    plan.error = "no video or photo among the inputs";
  }
  if (plan.error.empty()) plan.error = FindConflict(plan.conversions);
  for (const PlannedConversion& conversion : plan.conversions) {
    if (plan.error.empty() && !command.previewFile.empty() &&
        SameFile(command.previewFile, conversion.inputPath)) {
      plan.error = "the preview '" + command.previewFile + "' would replace the input '" +
                   conversion.inputPath + "'";
    }
  }
  if (plan.error.empty()) plan.error = OutputNameMismatch(command, plan.conversions);
  if (!plan.error.empty()) plan.conversions.clear();
  return plan;
}

std::string InputRefusal(const PlannedConversion& conversion) {
  const MediaProbe& probe = conversion.probe;
  if (!probe.Readable()) {
    return InputProblemText(conversion.inputPath, probe.notRegularFile, probe.unreadableReason);
  }
  return probe.VideoOrPhoto() ? std::string() : NotAVideoOrPhotoText(conversion.inputPath);
}

std::string MakeOutputFolder(const ConvertCommand& command) {
  if (command.outputFolder.empty()) return {};
  std::error_code error;
  fs::create_directories(command.outputFolder, error);
  if (error)
    return "cannot make the output folder '" + command.outputFolder + "': " + error.message();
  return {};
}

}  // namespace vistorb::cli
