// What a conversion's output path holds before the job starts, so that the window
// can ask before an existing file is replaced and refuse an output that is the
// input itself. Paths are bytes; symbolic links are followed. Any thread.
#pragma once

#include <string>

namespace vistorb {

enum class OutputState {
  Free,          // nothing there (or nothing that can be looked at)
  IsInput,       // the same file as the input: same device and inode
  ExistingFile,  // a regular file the conversion would replace
  NotAFile,      // a folder, FIFO, device or socket: the job itself refuses it
};

OutputState CheckOutput(const std::string& inputPath, const std::string& outputPath);

// The window's text when the output is the input; %1 is the output path.
extern const char* const OUTPUT_IS_INPUT_TEXT;

}  // namespace vistorb
