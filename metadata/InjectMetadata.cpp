// Placeholder until the embedded call lands.
#include "metadata/InjectMetadata.h"

namespace vistorb {

std::filesystem::path FindMetadataModuleFolder() { return "Python27/metadata_modual"; }
bool InjectMetadata(const std::string&, const std::string&) { return false; }
bool InjectMetadata(const std::string&, const std::string&, const std::filesystem::path&) {
  return false;
}

}  // namespace vistorb
