#include "app/OutputCheck.h"

#include <sys/stat.h>

namespace vistorb {

const char* const OUTPUT_IS_INPUT_TEXT = "%1: the output is the input video";

OutputState CheckOutput(const std::string& inputPath, const std::string& outputPath) {
  struct stat output {};
  if (::stat(outputPath.c_str(), &output) != 0) return OutputState::Free;
  struct stat input {};
  if (::stat(inputPath.c_str(), &input) == 0 && input.st_dev == output.st_dev &&
      input.st_ino == output.st_ino) {
    return OutputState::IsInput;
  }
  return S_ISREG(output.st_mode) ? OutputState::ExistingFile : OutputState::NotAFile;
}

}  // namespace vistorb
