// SPDX-License-Identifier: GPL-3.0-or-later
// What the view options of the option table do to the command: --pitch, --roll,
// --view, --fov, --size and --view-path. Whether they go together is the parser's
// check once every option is read.
#pragma once

#include <string>

#include "cli/CommandLineOptions.h"

namespace vistorb::cli {

std::string ApplyPitch(ConvertCommand& command, const GivenValue& value);
std::string ApplyRoll(ConvertCommand& command, const GivenValue& value);
std::string ApplyView(ConvertCommand& command, const GivenValue& value);
std::string ApplyFov(ConvertCommand& command, const GivenValue& value);
std::string ApplySize(ConvertCommand& command, const GivenValue& value);
// Reads the file; a line that does not read is the option's error.
std::string ApplyViewPath(ConvertCommand& command, const GivenValue& value);

}  // namespace vistorb::cli
