// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/OutputPath.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/Messages.h"

namespace vistorb {
namespace {

namespace fs = std::filesystem;

// The system's limit on links followed in one path.
constexpr int kMaxLinksFollowed = 40;
constexpr const char* kIsTheInput = "it is the input video";

OutputCheck Refused(int error) {
  OutputCheck check;
  check.problem = OutputCheck::Problem::CannotBeWritten;
  check.reason = std::strerror(error);
  return check;
}

OutputCheck NotRegular() {
  OutputCheck check;
  check.problem = OutputCheck::Problem::NotRegularFile;
  return check;
}

// Follows the symbolic links at the end of path. Sets entry when something is
// there; returns 0 or the error that stops the walk.
int FollowLinks(std::string& path, struct stat& entry, bool& found) {
  for (int links = 0; links <= kMaxLinksFollowed; ++links) {
    if (lstat(path.c_str(), &entry) != 0) {
      found = false;
      // Nothing there (a dangling link ends here too): the file will be made.
      return errno == ENOENT ? 0 : errno;
    }
    found = true;
    if (!S_ISLNK(entry.st_mode)) return 0;
    std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return errno;
    if (static_cast<std::size_t>(length) >= target.size()) return ENAMETOOLONG;
    target.resize(static_cast<std::size_t>(length));
    // A relative link is relative to the folder that holds it.
    const fs::path linkFolder = fs::path(path).parent_path();
    path = (fs::path(target).is_absolute() || linkFolder.empty()) ? target
                                                                  : (linkFolder / target).string();
  }
  return ELOOP;
}

int CheckFolder(const std::string& folder, const std::string& name) {
  struct stat entry {};
  if (stat(folder.c_str(), &entry) != 0) return errno;
  if (!S_ISDIR(entry.st_mode)) return ENOTDIR;
  const long nameMax = pathconf(folder.c_str(), _PC_NAME_MAX);
  if (nameMax > 0 && name.size() > static_cast<std::size_t>(nameMax)) return ENAMETOOLONG;
  // The effective ids decide, as they will when the file is made; a read-only
  // file system refuses even root.
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
  return 0;
}

bool SameFile(const struct stat& output, const std::string& inputPath) {
  struct stat input {};
  return stat(inputPath.c_str(), &input) == 0 && input.st_dev == output.st_dev &&
         input.st_ino == output.st_ino;
}

}  // namespace

OutputCheck CheckOutputPath(const std::string& outputPath, const std::string& inputPath) {
  if (outputPath.empty()) return Refused(ENOENT);
  if (outputPath.size() >= static_cast<std::size_t>(PATH_MAX)) return Refused(ENAMETOOLONG);

  std::string target = outputPath;
  struct stat entry {};
  bool found = false;
  if (const int error = FollowLinks(target, entry, found); error != 0) return Refused(error);
  if (found && !S_ISREG(entry.st_mode)) return NotRegular();

  const fs::path targetPath(target);
  const std::string name = targetPath.filename().string();
  // "out/" or "..": a folder's name, whatever is there.
  if (name.empty() || name == "." || name == "..") return found ? NotRegular() : Refused(EISDIR);
  const std::string folder =
      targetPath.has_parent_path() ? targetPath.parent_path().string() : std::string(".");
  if (const int error = CheckFolder(folder, name); error != 0) return Refused(error);

  if (found && SameFile(entry, inputPath)) {
    OutputCheck check;
    check.problem = OutputCheck::Problem::IsTheInput;
    check.reason = kIsTheInput;
    return check;
  }

  OutputCheck check;
  check.targetPath = target;
  check.targetFolder = folder;
  check.exists = found;
  return check;
}

std::string OutputProblemText(const std::string& outputPath, const OutputCheck& check) {
  if (check.problem == OutputCheck::Problem::NotRegularFile) {
    return outputPath + ": not a regular file";
  }
  return CannotBeWrittenText(outputPath, check.reason);
}

std::string CannotBeWrittenText(const std::string& outputPath, const std::string& reason) {
  return messages::CannotBeWritten(outputPath, reason);
}

std::string KeptBesideText(const std::string& outputPath, const std::string& placedPath,
                           bool photo) {
  return outputPath + " appeared during the conversion and is kept; the " +
         (photo ? "photo" : "video") + " is " + placedPath;
}

std::string InPlaceBeforeStopText(const std::string& outputPath, bool replaced) {
  return outputPath + (replaced ? " was replaced before the stop" : " was written before the stop");
}

}  // namespace vistorb
