#include "job/Version.h"

namespace vistorb {

const char* VersionText() { return VISTORB_VERSION; }

}  // namespace vistorb
