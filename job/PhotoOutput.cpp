// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/PhotoOutput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace vistorb {
namespace {

// The process's umask without setting it (umask() would change it for every thread
// for a moment); the usual 022 where the kernel does not tell.
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    }
  }
  return 022;
}

std::string SystemReason(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

std::string PlacePhoto(const std::string& intermediatePath, const std::string& outputPath) {
  struct stat replaced {};
  if (stat(outputPath.c_str(), &replaced) == 0) {
    // Root may keep the owner; others keep their own. After the owner: a change of
    // owner clears the set-id bits.
    if (chown(intermediatePath.c_str(), replaced.st_uid, replaced.st_gid) != 0) {
      // Not permitted: the photo stays the user's own, as any new file would be.
    }
    if (chmod(intermediatePath.c_str(), replaced.st_mode & 07777) != 0) {
      return SystemReason(outputPath);
    }
  } else if (chmod(intermediatePath.c_str(), 0666 & ~CurrentUmask()) != 0) {
    return SystemReason(outputPath);
  }
  if (std::rename(intermediatePath.c_str(), outputPath.c_str()) != 0) {
    return SystemReason(outputPath);
  }
  return {};
}

}  // namespace vistorb
