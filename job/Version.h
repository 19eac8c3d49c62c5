// SPDX-License-Identifier: GPL-3.0-or-later
// The program's version, from the build.
#pragma once

namespace vistorb {

const char* VersionText();

}  // namespace vistorb
