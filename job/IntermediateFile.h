// SPDX-License-Identifier: GPL-3.0-or-later
// The job's intermediate MP4: a hidden file of a unique name in the output's
// folder (so that the output is made on its own file system and renamed into
// place), created exclusively (it never replaces a file that exists) and removed
// when the owner goes out of scope, on every path.
//
// Every intermediate file that exists is also listed where a signal handler may
// reach it: a process that ends at once on a signal removes them first.
#pragma once

#include <optional>
#include <string>

namespace vistorb {

class IntermediateFile {
 public:
  // A new empty file ".vistorb-XXXXXX.mp4" in folder, or nothing when it cannot
  // be created; reason then holds the system's text.
  static std::optional<IntermediateFile> Create(const std::string& folder, std::string& reason);

  IntermediateFile(IntermediateFile&& other) noexcept;
  IntermediateFile& operator=(IntermediateFile&&) = delete;
  IntermediateFile(const IntermediateFile&) = delete;
  IntermediateFile& operator=(const IntermediateFile&) = delete;
  ~IntermediateFile();

  const std::string& path() const { return path_; }

 private:
  IntermediateFile(std::string path, int slot) : path_(std::move(path)), slot_(slot) {}

  std::string path_;  // empty once moved from
  int slot_ = -1;     // its place in the list for signal handlers; -1 when not listed
};

// How many intermediate files at once the list for signal handlers holds; one
// made while it is full is still removed by its owner, but not by a handler.
inline constexpr int kListedIntermediateFiles = 16;

// Removes every intermediate file that exists now. Async-signal-safe: for a signal
// handler that ends the process at once. Their owners must not run afterwards.
void RemoveIntermediateFilesNow() noexcept;

}  // namespace vistorb
