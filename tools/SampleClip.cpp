// Placeholder until the generator lands.
#include "tools/SampleClip.h"

namespace vistorb {

std::string WriteSampleClip(const std::string&, const SampleClipOptions&) {
  return "not built yet";
}

}  // namespace vistorb
