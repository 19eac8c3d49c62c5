// SPDX-License-Identifier: GPL-3.0-or-later
// What a conversion's output path holds before the job starts, so that the window
// can ask before an existing file is replaced and refuse an output that is the
// input itself. The job's own check decides; paths are bytes, symbolic links are
// followed. Any thread.
#pragma once

#include <string>

namespace vistorb {

enum class OutputState {
  Free,          // nothing there: the job makes the file
  IsInput,       // the same file as the input: same device and inode
  ExistingFile,  // a regular file the conversion would replace
  Refused,       // anything else the job refuses, with its reason
};

struct OutputStatus {
  OutputState state = OutputState::Free;
  std::string problemText;  // IsInput: what the job would say, "OUTPUT: cannot be written: ..."
};

OutputStatus CheckOutput(const std::string& inputPath, const std::string& outputPath);

}  // namespace vistorb
