// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/OutputDestination.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>

#include "photo/PhotoFormat.h"

namespace vistorb {
namespace {

namespace fs = std::filesystem;

constexpr const char* kVideoExtension = ".mp4";
constexpr const char* kConvertedSuffix = "-360";
constexpr const char* kWorkFileStem = "intermediate";

// Lowercase, with its dot: ".mp4"; empty when the name has none.
std::string ExtensionOf(const std::string& path) {
  std::string extension = fs::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char letter) { return static_cast<char>(std::tolower(letter)); });
  return extension;
}

std::string ConvertedName(const std::string& inputPath, const std::string& folder,
                          const char* extension) {
  return (fs::path(folder) / (fs::path(inputPath).stem().string() + kConvertedSuffix + extension))
      .string();
}

const char* ExtensionFor(const std::optional<PhotoFormat>& photo) {
  return photo ? PhotoExtension(*photo) : kVideoExtension;
}

}  // namespace

OutputDestination::OutputDestination(std::string path, std::optional<PhotoFormat> photo,
                                     WhenThere whenThere, bool followsSettings)
    : path_(std::move(path)),
      photo_(photo),
      whenThere_(whenThere),
      followsSettings_(followsSettings),
      agreedToReplace_(whenThere == WhenThere::Replace) {}

OutputDestination OutputDestination::Named(std::string path, std::optional<PhotoFormat> inputPhoto,
                                           WhenThere whenThere) {
  std::optional<PhotoFormat> photo;
  if (inputPhoto) photo = PhotoFormatOfName(path).value_or(*inputPhoto);
  return {std::move(path), photo, whenThere, false};
}

OutputDestination OutputDestination::Default(std::optional<PhotoFormat> inputPhoto,
                                             WhenThere whenThere) {
  return {fs::path(kDefaultOutputPath).replace_extension(ExtensionFor(inputPhoto)).string(),
          inputPhoto, whenThere, false};
}

OutputDestination OutputDestination::InFolder(const std::string& inputPath,
                                              const std::string& folder,
                                              std::optional<PhotoFormat> inputPhoto,
                                              WhenThere whenThere) {
  return {ConvertedName(inputPath, folder, ExtensionFor(inputPhoto)), inputPhoto, whenThere, false};
}

OutputDestination OutputDestination::FromSettings(std::string settingsPath) {
  return {std::move(settingsPath), std::nullopt, WhenThere::Ask, true};
}

OutputDestination OutputDestination::BesideTheInput(const std::string& inputPath,
                                                    std::string settingsPath) {
  std::string beside =
      ConvertedName(inputPath, fs::path(inputPath).parent_path().string(), kVideoExtension);
  // A folder that refuses the file leaves the settings' path; anything else at the
  // name is the usual question or refusal.
  if (CheckOutputPath(beside, inputPath).problem == OutputCheck::Problem::CannotBeWritten) {
    beside = std::move(settingsPath);
  }
  return FromSettings(std::move(beside));
}

const char* OutputDestination::Extension() const { return ExtensionFor(photo_); }

bool OutputDestination::NameSaysWhatItHolds() const {
  if (photo_) return PhotoFormatOfName(path_).has_value();
  const std::string extension = ExtensionOf(path_);
  return extension == ".mp4" || extension == ".m4v";
}

DestinationCheck OutputDestination::Check(const std::string& inputPath) const {
  DestinationCheck check;
  check.output = CheckOutputPath(path_, inputPath);
  switch (check.output.problem) {
    case OutputCheck::Problem::None:
      break;
    case OutputCheck::Problem::IsTheInput:
      check.verdict = DestinationCheck::Verdict::IsTheInput;
      check.problemText = OutputProblemText(path_, check.output);
      return check;
    case OutputCheck::Problem::NotRegularFile:
    case OutputCheck::Problem::CannotBeWritten:
      check.verdict = DestinationCheck::Verdict::CannotBeWritten;
      check.problemText = OutputProblemText(path_, check.output);
      return check;
  }
  if (!check.output.exists || agreedToReplace_) return check;
  check.verdict = whenThere_ == WhenThere::Ask ? DestinationCheck::Verdict::Ask
                                               : DestinationCheck::Verdict::LeftAlone;
  return check;
}

std::string OutputDestination::PathAtTheStart(const SharedSettings& settings) const {
  return path_.empty() ? settings.Get().outputPath : path_;
}

std::string OutputDestination::PathForThePlacement(const SharedSettings& settings) const {
  return followsSettings_ ? settings.Get().outputPath : path_;
}

std::string OutputDestination::WorkFileName() const {
  return std::string(kWorkFileStem) + Extension();
}

void OutputDestination::StateIn(TranscodeOptions& request) const {
  request.input.kind = photo_ ? InputChoice::Kind::Photo : InputChoice::Kind::Video;
  if (photo_) request.photo.format = *photo_;
}

}  // namespace vistorb
