#include "job/IntermediateFile.h"

#include <stdlib.h>  // mkstemps
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace vistorb {

std::optional<IntermediateFile> IntermediateFile::Create() {
  constexpr char kTemplate[] = "temp-XXXXXX.mp4";
  constexpr int kSuffixLength = 4;  // ".mp4"
  std::vector<char> name(std::begin(kTemplate), std::end(kTemplate));
  const int descriptor = mkstemps(name.data(), kSuffixLength);
  if (descriptor < 0) return std::nullopt;
  // The pipeline opens the file again by name; only the name is reserved here.
  close(descriptor);
  return IntermediateFile(std::string(name.data()));
}

IntermediateFile::IntermediateFile(IntermediateFile&& other) noexcept
    : path_(std::move(other.path_)) {
  other.path_.clear();
}

IntermediateFile::~IntermediateFile() {
  if (!path_.empty()) std::remove(path_.c_str());
}

}  // namespace vistorb
