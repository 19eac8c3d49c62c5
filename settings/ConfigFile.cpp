// Placeholder until the configuration file lands.
#include "settings/ConfigFile.h"

namespace vistorb {

ConfigValues ReadConfigFile(const std::filesystem::path&) { return {}; }
void WriteConfigFile(bool, float, const std::filesystem::path&) {}

}  // namespace vistorb
