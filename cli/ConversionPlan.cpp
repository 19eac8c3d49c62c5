// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ConversionPlan.h"

#include <filesystem>
#include <system_error>

#include "cli/VideoFiles.h"

namespace vistorb::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDefaultOutput = "Vistorb.mp4";
constexpr const char* kFolderSuffix = "-360.mp4";
constexpr const char* kDefaultPhotoStem = "Vistorb";
constexpr const char* kFolderPhotoSuffix = "-360";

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

std::string OutputPathFor(const ConvertCommand& command, const std::string& inputPath,
                          std::optional<PhotoFormat> photo) {
  const std::string suffix =
      photo ? std::string(kFolderPhotoSuffix) + PhotoExtension(*photo) : kFolderSuffix;
  if (!command.outputFolder.empty()) {
    return (fs::path(command.outputFolder) / (fs::path(inputPath).stem().string() + suffix))
        .string();
  }
  if (!command.outputFile.empty()) return command.outputFile;
  return photo ? std::string(kDefaultPhotoStem) + PhotoExtension(*photo) : kDefaultOutput;
}

PlannedConversion Planned(const ConvertCommand& command, const std::string& inputPath,
                          MediaProbe probe) {
  const std::optional<PhotoFormat> photo = PhotoFormatOf(probe);
  return {inputPath, OutputPathFor(command, inputPath, photo), std::move(probe), photo};
}

// A photo is written as a photo: the name of a video (or of nothing known) would
// give a file that no program opens as what its name says.
std::string PhotoOutputMismatch(const std::vector<PlannedConversion>& conversions) {
  for (const PlannedConversion& conversion : conversions) {
    if (conversion.photo && !PhotoFormatOfName(conversion.outputPath)) {
      const std::string extension = fs::path(conversion.outputPath).extension().string();
      return "the input '" + conversion.inputPath +
             "' is a photo and is written as a photo: the output '" + conversion.outputPath +
             "' needs the extension .jpg, .jpeg or .png" +
             (extension.empty() ? std::string() : ", not " + extension);
    }
  }
  return {};
}

std::string FindConflict(const std::vector<PlannedConversion>& conversions) {
  for (std::size_t index = 0; index < conversions.size(); ++index) {
    const std::string& output = conversions[index].outputPath;
    for (const PlannedConversion& other : conversions) {
      if (SameFile(output, other.inputPath)) {
        return "the output '" + output + "' would replace the input '" + other.inputPath + "'";
      }
    }
    for (std::size_t earlier = 0; earlier < index; ++earlier) {
      if (SameFile(output, conversions[earlier].outputPath)) {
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
    FolderContents contents = VideosInFolder(input);
    if (!contents.error.empty()) {
      plan.error = contents.error;
      break;
    }
    for (ProbedFile& video : contents.videos) {
      plan.conversions.push_back(Planned(command, video.path, std::move(video.probe)));
    }
    for (const std::string& file : contents.skipped) {
      plan.notes.push_back(file + ": skipped, not a video");
    }
  }
  if (plan.error.empty() && plan.conversions.empty()) plan.error = "no video among the inputs";
  if (plan.error.empty()) plan.error = PhotoOutputMismatch(plan.conversions);
  if (plan.error.empty()) plan.error = FindConflict(plan.conversions);
  for (const PlannedConversion& conversion : plan.conversions) {
    if (plan.error.empty() && !command.previewFile.empty() &&
        SameFile(command.previewFile, conversion.inputPath)) {
      plan.error = "the preview '" + command.previewFile + "' would replace the input '" +
                   conversion.inputPath + "'";
    }
  }
  if (!plan.error.empty()) plan.conversions.clear();
  return plan;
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
