// SPDX-License-Identifier: GPL-3.0-or-later
// A copy of the built vistorb-convert laid out as an installation in a scratch
// folder (bin/ and share/vistorb/metadata_modual beside it), so that a test can
// change the module the program loads: the program finds it only there.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/ScratchDirectory.h"

namespace vistorb::testing {

class ProgramCopy {
 public:
  explicit ProgramCopy(const std::filesystem::path& prefix)
      : prefix_(std::filesystem::absolute(prefix)) {
    namespace fs = std::filesystem;
    const fs::path built = VISTORB_CONVERT_PATH;
    fs::create_directories(prefix_ / "bin");
    fs::copy_file(built, program());
    fs::create_directories(moduleFolder());
    for (const auto& file : fs::directory_iterator(built.parent_path().parent_path() /
                                                   "share/vistorb/metadata_modual")) {
      if (file.path().extension() == ".py")
        fs::copy_file(file.path(), moduleFolder() / file.path().filename());
    }
  }

  std::string program() const { return (prefix_ / "bin" / "vistorb-convert").string(); }
  std::filesystem::path moduleFolder() const { return prefix_ / "share/vistorb/metadata_modual"; }
  // Appends source to the copied metadata_utils.py, after our module's own code.
  void AppendToModule(const std::string& source) const {
    WriteFile(moduleFolder() / "metadata_utils.py",
              ReadFile(moduleFolder() / "metadata_utils.py") + "\n" + source);
  }

 private:
  std::filesystem::path prefix_;
};

// Appended to our module: the copy of the media waits, after its first part is
// written, on the FIFO "gate" in the working folder (nobody opens it for writing),
// and says so first on standard error.
inline constexpr const char* kGateAfterFirstCopy = R"(import sys as _sys
_copy_range_of_our_module = _copy_range
_held = False
def _copy_range(source, offset, length, out):
    global _held
    _copy_range_of_our_module(source, offset, length, out)
    if not _held:
        _held = True
        out.flush()
        _sys.stderr.write('module holds the job\n')
        _sys.stderr.flush()
        open('gate').read()
)";

}  // namespace vistorb::testing
