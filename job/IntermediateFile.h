// The job's intermediate MP4: a file of a unique name in the working directory,
// created exclusively (it never replaces a file that exists) and removed when the
// owner goes out of scope, on every path.
#pragma once

#include <optional>
#include <string>

namespace vistorb {

class IntermediateFile {
 public:
  // A new empty file "temp-XXXXXX.mp4" in the working directory, or nothing when it
  // cannot be created.
  static std::optional<IntermediateFile> Create();

  IntermediateFile(IntermediateFile&& other) noexcept;
  IntermediateFile& operator=(IntermediateFile&&) = delete;
  IntermediateFile(const IntermediateFile&) = delete;
  IntermediateFile& operator=(const IntermediateFile&) = delete;
  ~IntermediateFile();

  const std::string& path() const { return path_; }

 private:
  explicit IntermediateFile(std::string path) : path_(std::move(path)) {}

  std::string path_;  // empty once moved from
};

}  // namespace vistorb
