// SPDX-License-Identifier: GPL-3.0-or-later
// Every temporary file of one conversion lives in its work folder: a hidden folder
// of a unique name (".vistorb-XXXXXX", made exclusively, readable by its owner only)
// beside the output, so that the finished video is renamed into place on its own
// file system. It holds the conversion's work file (named by the output's kind:
// OutputDestination::WorkFileName), the metadata step's destination and whatever the
// metadata module makes beside that; the folder and everything in it are removed
// when the owner goes out of scope, on every path.
//
// Every work folder that exists is also listed where a signal handler may reach
// it: a process that ends at once on a signal removes them, with their files, first.
#pragma once

#include <optional>
#include <string>

namespace vistorb {

class WorkFolder {
 public:
  // A new work folder in folder, or nothing when it cannot be made; reason then
  // holds the system's text.
  static std::optional<WorkFolder> Create(const std::string& folder, std::string& reason);

  WorkFolder(WorkFolder&& other) noexcept;
  WorkFolder& operator=(WorkFolder&&) = delete;
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  ~WorkFolder();

  const std::string& path() const { return path_; }
  // A file of this name inside the folder: the conversion's work file, or where the
  // metadata step writes the video before it is renamed into place.
  std::string PathOf(const std::string& name) const { return path_ + "/" + name; }

 private:
  WorkFolder(std::string path, int slot) : path_(std::move(path)), slot_(slot) {}

  std::string path_;  // empty once moved from
  int slot_ = -1;     // its place in the list for signal handlers; -1 when not listed
};

// How many work folders at once the list for signal handlers holds; one made while
// it is full is still removed by its owner, but not by a handler.
inline constexpr int kListedWorkFolders = 16;

// Removes every work folder that exists now, with the files in it.
// Async-signal-safe: for a signal handler that ends the process at once. Their
// owners must not run afterwards.
void RemoveWorkFoldersNow() noexcept;

}  // namespace vistorb
