// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ViewOptions.h"

#include "cli/CommandLineValues.h"
#include "cli/ViewPathFile.h"

namespace vistorb::cli {
namespace {

std::string Refused(std::string_view what, std::string_view value) {
  return std::string(what) + ", not '" + std::string(value) + "'";
}

std::string Degrees(double& degrees, const GivenValue& value) {
  const std::optional<double> parsed = ParseDegrees(value.text);
  if (!parsed) return Refused(value.name + " needs degrees, such as 10 or -5.5", value.text);
  degrees = *parsed;
  return {};
}

}  // namespace

std::string ApplyPitch(ConvertCommand& command, const GivenValue& value) {
  return Degrees(command.transcode.unwarp.orientation.pitchDegrees, value);
}

std::string ApplyRoll(ConvertCommand& command, const GivenValue& value) {
  return Degrees(command.transcode.unwarp.orientation.rollDegrees, value);
}

std::string ApplyView(ConvertCommand& command, const GivenValue& value) {
  if (value.text != "sphere" && value.text != "flat") {
    return Refused("--view needs sphere or flat", value.text);
  }
  command.transcode.unwarp.view.kind =
      value.text == "flat" ? ViewChoice::Kind::Flat : ViewChoice::Kind::Sphere;
  return {};
}

std::string ApplyFov(ConvertCommand& command, const GivenValue& value) {
  const std::optional<double> fov = ParseNumber<double>(value.text);
  if (!fov || !(*fov >= kLeastFovDegrees && *fov <= kWidestFovDegrees)) {
    return Refused("--fov needs degrees from 1 to 150", value.text);
  }
  command.transcode.unwarp.view.fovDegrees = *fov;
  command.flatViewOption = value.name;
  command.fovGiven = true;
  return {};
}

std::string ApplySize(ConvertCommand& command, const GivenValue& value) {
  const std::optional<PictureSize> size = ParseSize(value.text);
  if (!size) return Refused("--size needs WIDTHxHEIGHT, even, 2 to 16384", value.text);
  command.transcode.unwarp.view.width = size->width;
  command.transcode.unwarp.view.height = size->height;
  command.flatViewOption = value.name;
  return {};
}

std::string ApplyViewPath(ConvertCommand& command, const GivenValue& value) {
  ReadViewPath read = ReadViewPathFile(std::string(value.text));
  if (!read.path) return read.error;
  command.transcode.unwarp.view.path = std::move(*read.path);
  command.flatViewOption = value.name;
  return {};
}

}  // namespace vistorb::cli
