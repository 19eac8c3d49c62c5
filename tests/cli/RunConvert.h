// SPDX-License-Identifier: GPL-3.0-or-later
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

// For what the program wrote: a line or a phrase anywhere in it.
inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace vistorb::testing
