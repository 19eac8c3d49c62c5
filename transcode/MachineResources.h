// SPDX-License-Identifier: GPL-3.0-or-later
// What this process may use of the machine: the memory left to it (its own control
// group's limit when one is set, else the kernel's estimate of what can be had
// without swapping) and the cores it may run on.
//
// Threads: any; each call reads the files afresh.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vistorb {

// The bytes this process can still take: the room left under the memory limit of
// its control group (v2 memory.max, v1 memory.limit_in_bytes; the tightest of the
// group and the groups above it), and never more than MemAvailable. Empty when
// neither can be read. root: where /proc and /sys are found (tests give a tree of
// their own).
std::optional<std::int64_t> AvailableMemoryBytes(const std::string& root = "/");

// The cores this process may run on (its affinity), at least 1.
int UsableCores();

}  // namespace vistorb
