// SPDX-License-Identifier: GPL-3.0-or-later
// The program's version, from the build, and what both programs print for --version.
#pragma once

#include <string>
#include <string_view>

namespace vistorb {

const char* VersionText();

// "PROGRAM VERSION" and the copyright and licence lines, in the GNU form, each line
// ending in a newline.
std::string VersionBanner(std::string_view program);

}  // namespace vistorb
