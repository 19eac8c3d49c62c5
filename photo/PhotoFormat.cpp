// SPDX-License-Identifier: GPL-3.0-or-later
#include "photo/PhotoFormat.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace vistorb {

std::optional<PhotoFormat> PhotoFormatOf(const MediaProbe& probe) {
  // A JPEG with more pictures behind its first (a camera's Multi-Picture file with
  // its preview or depth map) is the photo of its first picture.
  if (!probe.opens || !probe.HasVideo() || probe.pictureCount < 1) return std::nullopt;
  if (probe.codecName == "mjpeg") return PhotoFormat::Jpeg;
  if (probe.codecName == "png") return PhotoFormat::Png;
  return std::nullopt;
}

std::optional<PhotoFormat> PhotoFormatOfName(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char letter) { return static_cast<char>(std::tolower(letter)); });
  if (extension == ".jpg" || extension == ".jpeg") return PhotoFormat::Jpeg;
  if (extension == ".png") return PhotoFormat::Png;
  return std::nullopt;
}

const char* PhotoExtension(PhotoFormat format) {
  return format == PhotoFormat::Jpeg ? ".jpg" : ".png";
}

}  // namespace vistorb
