// The program's version, from the build.
#pragma once

namespace vistorb {

const char* VersionText();

}  // namespace vistorb
