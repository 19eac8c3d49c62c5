// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/Version.h"

namespace vistorb {

const char* VersionText() { return VISTORB_VERSION; }

}  // namespace vistorb
