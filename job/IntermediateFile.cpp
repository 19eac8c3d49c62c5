// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/IntermediateFile.h"

#include <limits.h>
#include <stdlib.h>  // mkstemps
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

ListedPath listedPaths[kListedIntermediateFiles];

int List(const std::string& path) {
  if (path.size() >= sizeof(ListedPath::path)) return -1;
  for (int slot = 0; slot < kListedIntermediateFiles; ++slot) {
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

}  // namespace

std::optional<IntermediateFile> IntermediateFile::Create(const std::string& folder,
                                                         std::string& reason) {
  constexpr char kName[] = ".vistorb-XXXXXX.mp4";
  constexpr int kSuffixLength = 4;  // ".mp4"
  const std::string pattern =
      folder == "." ? std::string(kName) : (std::filesystem::path(folder) / kName).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int descriptor = mkstemps(name.data(), kSuffixLength);
  if (descriptor < 0) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  // The pipeline opens the file again by name; only the name is reserved here.
  close(descriptor);
  std::string path(name.data());
  const int slot = List(path);
  return IntermediateFile(std::move(path), slot);
}

IntermediateFile::IntermediateFile(IntermediateFile&& other) noexcept
    : path_(std::move(other.path_)), slot_(other.slot_) {
  other.path_.clear();
  other.slot_ = -1;
}

IntermediateFile::~IntermediateFile() {
  if (path_.empty()) return;
  // Removed before it leaves the list, so that no moment exists in which a handler
  // would miss a file that is still there.
  std::remove(path_.c_str());
  Unlist(slot_);
}

void RemoveIntermediateFilesNow() noexcept {
  for (ListedPath& listed : listedPaths) {
    int expected = ListedPath::Listed;
    if (!listed.state.compare_exchange_strong(expected, ListedPath::Removing)) continue;
    unlink(listed.path);
  }
}

}  // namespace vistorb
