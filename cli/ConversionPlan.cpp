#include "cli/ConversionPlan.h"

#include <filesystem>
#include <system_error>

namespace vistorb::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDefaultOutput = "Vistorb.mp4";
constexpr const char* kFolderSuffix = "-360.mp4";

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

std::string OutputPathFor(const ConvertCommand& command, const std::string& inputPath) {
  if (!command.outputFolder.empty()) {
    return (fs::path(command.outputFolder) / (fs::path(inputPath).stem().string() + kFolderSuffix))
        .string();
  }
  return command.outputFile.empty() ? kDefaultOutput : command.outputFile;
}

std::string FindConflict(const ConvertCommand& command,
                         const std::vector<PlannedConversion>& conversions) {
  for (std::size_t index = 0; index < conversions.size(); ++index) {
    const std::string& output = conversions[index].outputPath;
    for (const std::string& input : command.inputs) {
      if (SameFile(output, input)) {
        return "the output '" + output + "' would replace the input '" + input + "'";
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
  std::error_code error;
  if (!command.outputFolder.empty() && !fs::is_directory(command.outputFolder, error)) {
    return {{}, "the output folder '" + command.outputFolder + "' is not a folder"};
  }
  ConversionPlan plan;
  for (const std::string& input : command.inputs) {
    plan.conversions.push_back({input, OutputPathFor(command, input)});
  }
  plan.error = FindConflict(command, plan.conversions);
  if (!plan.error.empty()) plan.conversions.clear();
  return plan;
}

}  // namespace vistorb::cli
