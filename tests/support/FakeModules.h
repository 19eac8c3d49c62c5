// Sources of stand-in metadata_utils modules, written at test time.
#pragma once

#include <filesystem>
#include <string>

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

inline void WriteModule(const std::filesystem::path& folder, const std::string& source) {
  WriteFile(folder / "metadata_utils.py", source);
}

// The folder the job looks in first, below the working directory.
inline std::filesystem::path WorkingDirectoryModuleFolder() { return "Python27/metadata_modual"; }

}  // namespace vistorb::testing
