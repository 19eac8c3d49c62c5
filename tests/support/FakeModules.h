// SPDX-License-Identifier: GPL-3.0-or-later
// Sources of stand-in metadata_utils modules, written at test time.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ScratchDirectory.h"

namespace vistorb::testing {

// Copies the input to the output and appends both argument paths (their bytes) to
// "calls.log" in the working directory, so a test sees whether and how it ran.
inline constexpr const char* kRecordingCopyModule = R"(import os
import shutil

def inject_metadata(src, dst):
    with open('calls.log', 'ab') as log:
        log.write(os.fsencode(src) + b'\0' + os.fsencode(dst) + b'\0')
    shutil.copyfile(src, dst)
)";

// The recording module's calls.log: the argument pairs it was called with.
inline std::vector<std::pair<std::string, std::string>> ModuleCalls() {
  const std::string log = ReadFile("calls.log");
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = log.find('\0', start)) != std::string::npos; start = end + 1) {
    parts.push_back(log.substr(start, end - start));
  }
  std::vector<std::pair<std::string, std::string>> calls;
  for (std::size_t index = 0; index + 1 < parts.size(); index += 2) {
    calls.emplace_back(parts[index], parts[index + 1]);
  }
  return calls;
}

inline void WriteModule(const std::filesystem::path& folder, const std::string& source) {
  WriteFile(folder / "metadata_utils.py", source);
}

// Where tests plant a stand-in module and tell the job to load it from.
inline std::filesystem::path StandInModuleFolder() { return "stand-in/metadata_modual"; }

}  // namespace vistorb::testing
