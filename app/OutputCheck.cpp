// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/OutputCheck.h"

#include "job/OutputPath.h"

namespace vistorb {

OutputStatus CheckOutput(const std::string& inputPath, const std::string& outputPath) {
  const OutputCheck check = CheckOutputPath(outputPath, inputPath);
  switch (check.problem) {
    case OutputCheck::Problem::None:
      return {check.exists ? OutputState::ExistingFile : OutputState::Free, {}};
    case OutputCheck::Problem::IsTheInput:
      return {OutputState::IsInput, OutputProblemText(outputPath, check)};
    case OutputCheck::Problem::NotRegularFile:
    case OutputCheck::Problem::CannotBeWritten:
      break;
  }
  return {OutputState::Refused, {}};
}

}  // namespace vistorb
