// SPDX-License-Identifier: GPL-3.0-or-later
// Arrays that live in malloc'd memory and are released with free.
#pragma once

#include <cstdlib>
#include <memory>

namespace vistorb {

struct FreeDeleter {
  void operator()(void* memory) const { std::free(memory); }
};

template <typename T>
using MallocArray = std::unique_ptr<T[], FreeDeleter>;

// Uninitialised room for count elements; null when count is 0. Throws
// std::bad_alloc when the memory cannot be had.
template <typename T>
MallocArray<T> AllocateMallocArray(std::size_t count) {
  if (count == 0) {
    return nullptr;
  }
  void* memory = std::malloc(count * sizeof(T));
  if (memory == nullptr) {
    throw std::bad_alloc();
  }
  return MallocArray<T>(static_cast<T*>(memory));
}

}  // namespace vistorb
