// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/WorkFolder.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>  // mkdtemp
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace vistorb {
namespace {

// A path a signal handler may read: written while Claimed, read only while Listed.
struct ListedPath {
  enum State : int { Free, Claimed, Listed, Removing };
  std::atomic<int> state{Free};
  char path[PATH_MAX] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "read by signal handlers");

ListedPath listedPaths[kListedWorkFolders];

int List(const std::string& path) {
  if (path.size() >= sizeof(ListedPath::path)) return -1;
  for (int slot = 0; slot < kListedWorkFolders; ++slot) {
    int expected = ListedPath::Free;
    if (!listedPaths[slot].state.compare_exchange_strong(expected, ListedPath::Claimed)) continue;
    std::memcpy(listedPaths[slot].path, path.c_str(), path.size() + 1);
    listedPaths[slot].state.store(ListedPath::Listed, std::memory_order_release);
    return slot;
  }
  return -1;
}

void Unlist(int slot) {
  if (slot < 0) return;
  int expected = ListedPath::Listed;
  // Fails only when a handler is removing it: that process is ending, and the slot
  // stays taken so that its path is not overwritten meanwhile.
  listedPaths[slot].state.compare_exchange_strong(expected, ListedPath::Free);
}

// The layout of the entries getdents64 returns.
struct DirectoryEntry {
  ino64_t inode;
  off64_t next;
  unsigned short length;
  unsigned char type;
  char name[1];
};

// Unlinks every file in the folder by raw system calls (opendir may allocate, which a
// signal handler must not). The folder holds only files of ours, never folders.
void RemoveFilesIn(int folder) {
  alignas(8) char buffer[4096];
  for (;;) {
    const long read = syscall(SYS_getdents64, folder, buffer, sizeof(buffer));
    if (read <= 0) return;
    for (long offset = 0; offset < read;) {
      const auto* entry = reinterpret_cast<const DirectoryEntry*>(buffer + offset);
      const bool self =
          entry->name[0] == '.' &&
          (entry->name[1] == '\0' || (entry->name[1] == '.' && entry->name[2] == '\0'));
      if (!self) unlinkat(folder, entry->name, 0);
      offset += entry->length;
    }
  }
}

// Async-signal-safe. A file the module makes while the folder is emptied keeps it
// from being removed, so it is emptied again.
void RemoveFolderNow(const char* path) {
  constexpr int kTries = 4;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const int folder = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    RemoveFilesIn(folder);
    close(folder);
    if (rmdir(path) == 0 || errno != ENOTEMPTY) return;
  }
}

}  // namespace

std::optional<WorkFolder> WorkFolder::Create(const std::string& folder, std::string& reason) {
  constexpr char kName[] = ".vistorb-XXXXXX";
  const std::string pattern =
      folder == "." ? std::string(kName) : (std::filesystem::path(folder) / kName).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  std::string path(name.data());
  const int slot = List(path);
  return WorkFolder(std::move(path), slot);
}

WorkFolder::WorkFolder(WorkFolder&& other) noexcept
    : path_(std::move(other.path_)), slot_(other.slot_) {
  other.path_.clear();
  other.slot_ = -1;
}

WorkFolder::~WorkFolder() {
  if (path_.empty()) return;
  // Removed before it leaves the list, so that no moment exists in which a handler
  // would miss a file that is still there.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
  Unlist(slot_);
}

void RemoveWorkFoldersNow() noexcept {
  for (ListedPath& listed : listedPaths) {
    int expected = ListedPath::Listed;
    if (!listed.state.compare_exchange_strong(expected, ListedPath::Removing)) continue;
    RemoveFolderNow(listed.path);
  }
}

}  // namespace vistorb
