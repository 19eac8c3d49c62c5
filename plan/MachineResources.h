// SPDX-License-Identifier: GPL-3.0-or-later
// What this process may use of the machine: the memory left to it (its own control
// group's limit when one is set, else the kernel's estimate of what can be had
// without swapping), the address space left under its limit (ulimit -v), and the
// cores it may run on.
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

// The process's address-space limit (RLIMIT_AS); empty when there is none.
std::optional<std::int64_t> AddressSpaceLimitBytes();

// The address space left under limit: the limit less what the process maps now
// (VmSize of root's proc/self/status; all of it when that cannot be read). Empty
// without a limit.
std::optional<std::int64_t> AddressSpaceRoomBytes(
    std::optional<std::int64_t> limit = AddressSpaceLimitBytes(), const std::string& root = "/");

// Under an address-space limit, the allocator keeps to a few arenas: each one it
// makes for a thread reserves 64 MiB of address space that is mostly never used,
// and a conversion's threads would spend the limit on them. Call before the
// program starts its threads; does nothing without a limit.
void FitAllocatorToAddressSpaceLimit();

// The cores this process may run on (its affinity), at least 1.
int UsableCores();

}  // namespace vistorb
