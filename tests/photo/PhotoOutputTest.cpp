// SPDX-License-Identifier: GPL-3.0-or-later
// A converted photo put in place: it replaces a file with that file's permissions,
// and a new one gets those of any new file, never the intermediate file's own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "job/PhotoOutput.h"
#include "tests/support/ScratchDirectory.h"

namespace vistorb::testing {
namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const char* path) {
  struct stat status {};
  EXPECT_EQ(stat(path, &status), 0);
  return status.st_mode & 07777;
}

TEST(PhotoOutputTest, ThePhotoTakesTheReplacedFilesPermissionsOrThoseOfANewFile) {
  const ScratchDirectory scratch;
  const mode_t previousMask = umask(027);
  const struct {
    bool replaces;
    mode_t replacedMode;
    mode_t expected;
  } cases[] = {{false, 0, 0640}, {true, 0604, 0604}, {true, 0755, 0755}};
  for (const auto& outputCase : cases) {
    WriteFile("intermediate", "new photo");
    chmod("intermediate", 0600);
    fs::remove("pano.jpg");
    if (outputCase.replaces) {
      WriteFile("pano.jpg", "old photo");
      chmod("pano.jpg", outputCase.replacedMode);
    }
    EXPECT_EQ(PlacePhoto("intermediate", "pano.jpg"), "");
    EXPECT_EQ(ModeOf("pano.jpg"), outputCase.expected);
    EXPECT_EQ(ReadFile("pano.jpg"), "new photo");
    EXPECT_FALSE(fs::exists("intermediate"));
  }
  umask(previousMask);
}

TEST(PhotoOutputTest, AnOutputThatCannotBeReachedIsRefusedWithTheReason) {
  const ScratchDirectory scratch;
  WriteFile("intermediate", "new photo");
  EXPECT_EQ(PlacePhoto("intermediate", "missing/pano.jpg"),
            "missing/pano.jpg: No such file or directory");
}

}  // namespace
}  // namespace vistorb::testing
