// SPDX-License-Identifier: GPL-3.0-or-later
#include "plan/MachineResources.h"

#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

namespace vistorb {
namespace {

std::optional<std::string> ReadText(const std::string& path) {
  std::ifstream file(path);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The file's first word as a count of bytes; empty for "max" (no limit) or
// anything that is no number.
std::optional<std::int64_t> ReadBytes(const std::string& path) {
  const std::optional<std::string> text = ReadText(path);
  if (!text) return std::nullopt;
  std::int64_t value = 0;
  const char* begin = text->data();
  const auto [end, error] = std::from_chars(begin, begin + text->size(), value);
  if (error != std::errc() || end == begin || value < 0) return std::nullopt;
  return value;
}

// The bytes of the first line "KEY  N kB" of a /proc file such as /proc/meminfo.
std::optional<std::int64_t> KibibyteField(const std::string& path, std::string_view key) {
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    if (!line.starts_with(key)) continue;
    const std::size_t digits = line.find_first_not_of(" \t", key.size());
    if (digits == std::string::npos) return std::nullopt;
    std::int64_t kibibytes = 0;
    const auto [end, error] =
        std::from_chars(line.data() + digits, line.data() + line.size(), kibibytes);
    if (error != std::errc() || kibibytes < 0) return std::nullopt;
    return kibibytes * 1024;
  }
  return std::nullopt;
}

// "MemAvailable:  20790836 kB" of /proc/meminfo.
std::optional<std::int64_t> MemAvailable(const std::string& root) {
  return KibibyteField(root + "proc/meminfo", "MemAvailable:");
}

struct GroupFiles {
  std::string folder;  // the group's folder under /sys/fs/cgroup
  const char* limit;
  const char* usage;
};

// The memory group of this process, v1's "N:memory:/path" or v2's "0::/path".
std::vector<GroupFiles> MemoryGroups(const std::string& root) {
  std::vector<GroupFiles> groups;
  std::istringstream lines(ReadText(root + "proc/self/cgroup").value_or(""));
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t first = line.find(':');
    const std::size_t second = line.find(':', first == std::string::npos ? first : first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (controllers.empty()) {
      groups.push_back({root + "sys/fs/cgroup" + path, "memory.max", "memory.current"});
    } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
      groups.push_back(
          {root + "sys/fs/cgroup/memory" + path, "memory.limit_in_bytes", "memory.usage_in_bytes"});
    }
  }
  return groups;
}

// v1 writes "no limit" as a number near 2^63.
constexpr std::int64_t kNoLimitAbove = std::int64_t{1} << 60;

// The room left under the group's limit and every limit above it, the tightest.
std::optional<std::int64_t> RoomInGroup(const GroupFiles& group) {
  std::optional<std::int64_t> room;
  std::string folder = group.folder;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  for (;;) {
    const std::optional<std::int64_t> limit = ReadBytes(folder + "/" + group.limit);
    if (limit && *limit < kNoLimitAbove) {
      const std::int64_t used = ReadBytes(folder + "/" + group.usage).value_or(0);
      const std::int64_t left = std::max<std::int64_t>(0, *limit - used);
      room = room ? std::min(*room, left) : left;
    }
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string::npos || folder.ends_with("/cgroup") ||
        folder.ends_with("/cgroup/memory")) {
      break;
    }
    folder.resize(slash);
  }
  return room;
}

// "VmSize:  3017620 kB" of /proc/self/status.
std::optional<std::int64_t> MappedBytes(const std::string& root) {
  return KibibyteField(root + "proc/self/status", "VmSize:");
}

// Arenas the allocator may make under an address-space limit: few threads wait on
// each other there, since the pictures' large buffers are mapped directly.
constexpr int kArenasUnderALimit = 4;

}  // namespace

std::optional<std::int64_t> AddressSpaceLimitBytes() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::int64_t>(
      std::min<rlim_t>(limit.rlim_cur, static_cast<rlim_t>(INT64_MAX)));
}

std::optional<std::int64_t> AddressSpaceRoomBytes(std::optional<std::int64_t> limit,
                                                  const std::string& root) {
  if (!limit) return std::nullopt;
  return std::max<std::int64_t>(0, *limit - MappedBytes(root).value_or(*limit));
}

void FitAllocatorToAddressSpaceLimit() {
  if (AddressSpaceLimitBytes()) mallopt(M_ARENA_MAX, kArenasUnderALimit);
}

std::optional<std::int64_t> AvailableMemoryBytes(const std::string& root) {
  std::optional<std::int64_t> available = MemAvailable(root);
  for (const GroupFiles& group : MemoryGroups(root)) {
    if (const std::optional<std::int64_t> room = RoomInGroup(group)) {
      available = available ? std::min(*available, *room) : *room;
    }
  }
  return available;
}

int UsableCores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof(cores), &cores) == 0) return std::max(1, CPU_COUNT(&cores));
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace vistorb
