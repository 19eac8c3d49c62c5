// Runs the built vistorb-convert (its path comes from the build) with arguments.
#pragma once

#include <string>
#include <vector>

#include "tests/cli/RunProgram.h"

namespace vistorb::testing {

inline ProgramResult Convert(const std::vector<std::string>& arguments,
                             const ProgramLimits& limits = {}) {
  return RunProgram(VISTORB_CONVERT_PATH, arguments, limits);
}

}  // namespace vistorb::testing
