// SPDX-License-Identifier: GPL-3.0-or-later
// "config.ini": the width-compression choice and the projection mode, two text
// lines in the working directory. Both operations are silent on every failure.
// UI thread (the settings dialog) only.
#pragma once

#include <filesystem>

namespace vistorb {

struct ConfigValues {
  bool compressWidth = false;
  float projectionMode = 0.0f;
};

// Reads "config.ini" of the working directory (or the given file) by the fixed
// two-line rules; a missing or garbled file gives NO and Cylinder.
ConfigValues ReadConfigFile(const std::filesystem::path& file = "config.ini");

// Rewrites the file with "1"/"0" and the mode in six-significant-digit notation.
// A failed open leaves an existing file as it was.
void WriteConfigFile(bool compressWidth, float projectionMode,
                     const std::filesystem::path& file = "config.ini");

}  // namespace vistorb
