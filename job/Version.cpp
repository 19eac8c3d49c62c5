// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/Version.h"

namespace vistorb {

const char* VersionText() { return VISTORB_VERSION; }

std::string VersionBanner(std::string_view program) {
  std::string banner(program);
  banner.append(" ").append(VersionText()).append("\n");
  banner.append(
      "Copyright (C) 2026 The Vistorb developers\n"
      "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
      "This is free software: you are free to change and redistribute it.\n"
      "There is NO WARRANTY, to the extent permitted by law.\n");
  return banner;
}

}  // namespace vistorb
