// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/OutputPlacement.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace vistorb {
namespace {

// How far the free names beside an output are tried.
constexpr int kMostNumberedNames = 1000;

// 0, or the error; EEXIST when something is at target.
int RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a new link never replaces a name either.
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  unlink(from.c_str());
  return 0;
}

// The permissions of the file that is replaced, and its owner and group where the
// process may set them (root may; others keep their own).
void TakeOverAttributes(const std::string& finished, const struct stat& replaced) {
  if (chown(finished.c_str(), replaced.st_uid, replaced.st_gid) != 0) {
    // Not ours to give away: the file stays the process's own.
  }
  // After the owner: a change of owner clears the set-id bits.
  chmod(finished.c_str(), replaced.st_mode & 07777);
}

// The folder an entry of path lies in.
std::string FolderOf(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return folder.empty() ? "." : folder.string();
}

// The rename is on the disk once the folder that now holds the name is.
Placement Durable(Placement placement) {
  if (const std::string reason = FlushToDisk(FolderOf(placement.path)); !reason.empty()) {
    placement.placed = false;
    placement.reason = reason;
  }
  return placement;
}

}  // namespace

std::string FlushToDisk(const std::string& path) {
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return std::strerror(errno);
  const int synced = fsync(file) == 0 ? 0 : errno;
  close(file);
  return synced == 0 ? std::string() : std::strerror(synced);
}

std::string NumberedName(const std::string& target, int number) {
  const std::filesystem::path path(target);
  std::filesystem::path numbered = path;
  numbered.replace_filename(path.stem().string() + "-" + std::to_string(number) +
                            path.extension().string());
  return numbered.string();
}

Placement PlaceOutput(const std::string& finished, const std::string& target, bool replace) {
  if (const std::string reason = FlushToDisk(finished); !reason.empty()) {
    return {.placed = false, .path = target, .replaced = false, .reason = reason};
  }
  struct stat existing {};
  if (replace && lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    TakeOverAttributes(finished, existing);
    if (rename(finished.c_str(), target.c_str()) != 0) {
      return {.placed = false, .path = target, .replaced = false, .reason = std::strerror(errno)};
    }
    return Durable({.placed = true, .path = target, .replaced = true, .reason = {}});
  }
  for (int number = 1; number <= kMostNumberedNames; ++number) {
    const std::string candidate = number == 1 ? target : NumberedName(target, number);
    const int error = RenameWithoutReplacing(finished, candidate);
    if (error == 0) {
      return Durable({.placed = true, .path = candidate, .replaced = false, .reason = {}});
    }
    if (error != EEXIST) {
      return {
          .placed = false, .path = candidate, .replaced = false, .reason = std::strerror(error)};
    }
  }
  return {.placed = false, .path = target, .replaced = false, .reason = std::strerror(EEXIST)};
}

}  // namespace vistorb
