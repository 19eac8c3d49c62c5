// SPDX-License-Identifier: GPL-3.0-or-later
// The output path as the job sees it before any work: where links lead, which
// folder holds the file, and why a path cannot be written.
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "job/OutputPath.h"
#include "tests/support/ScratchDirectory.h"

namespace vistorb {
namespace {

namespace fs = std::filesystem;
using Problem = OutputCheck::Problem;

TEST(OutputPathTest, FollowsLinksAndNamesTheFolderThatHoldsTheFile) {
  testing::ScratchDirectory scratch;
  fs::create_directories("a/b");
  testing::WriteFile("a/b/existing.mp4", "x");
  testing::WriteFile("input.mp4", "x");
  // Relative links are relative to the folder that holds the link.
  fs::create_symlink("b/existing.mp4", "a/to-existing.mp4");
  fs::create_symlink("a/to-existing.mp4", "chain.mp4");
  fs::create_symlink("b/new.mp4", "a/to-new.mp4");
  fs::create_symlink(fs::absolute("a/b/new.mp4"), "absolute.mp4");
  const struct {
    const char* output;
    const char* target;
    const char* folder;
    bool exists;
  } cases[] = {
      {"plain.mp4", "plain.mp4", ".", false},
      {"a/b/existing.mp4", "a/b/existing.mp4", "a/b", true},
      {"chain.mp4", "a/b/existing.mp4", "a/b", true},
      {"a/to-new.mp4", "a/b/new.mp4", "a/b", false},
  };
  for (const auto& pathCase : cases) {
    SCOPED_TRACE(pathCase.output);
    const OutputCheck check = CheckOutputPath(pathCase.output, "input.mp4");
    EXPECT_EQ(check.problem, Problem::None) << check.reason;
    EXPECT_EQ(check.targetPath, pathCase.target);
    EXPECT_EQ(check.targetFolder, pathCase.folder);
    EXPECT_EQ(check.exists, pathCase.exists);
  }
  const OutputCheck absolute = CheckOutputPath("absolute.mp4", "input.mp4");
  EXPECT_EQ(absolute.targetPath, fs::absolute("a/b/new.mp4").string());
}

TEST(OutputPathTest, RefusesWhatCannotBeWrittenWithTheReason) {
  testing::ScratchDirectory scratch;
  testing::WriteFile("input.mp4", "x");
  testing::WriteFile("file", "x");
  fs::create_symlink("loop-b", "loop-a");
  fs::create_symlink("loop-a", "loop-b");
  fs::create_symlink("input.mp4", "input-link.mp4");
  fs::create_directory("folder");
  const std::string longName(NAME_MAX + 1, 'n');
  const std::string longPath = std::string(PATH_MAX, 'p');
  const struct {
    std::string output;
    Problem problem;
    std::string reason;
  } cases[] = {
      {"", Problem::CannotBeWritten, "No such file or directory"},
      {"missing/out.mp4", Problem::CannotBeWritten, "No such file or directory"},
      {"file/out.mp4", Problem::CannotBeWritten, "Not a directory"},
      {longName, Problem::CannotBeWritten, "File name too long"},
      {std::string(NAME_MAX, 'n'), Problem::None, ""},  // just inside the limit
      {longPath, Problem::CannotBeWritten, "File name too long"},
      {"loop-a", Problem::CannotBeWritten, "Too many levels of symbolic links"},
      {"folder", Problem::NotRegularFile, ""},
      {"folder/", Problem::NotRegularFile, ""},
      {"missing/", Problem::CannotBeWritten, "Is a directory"},
      {"input.mp4", Problem::IsTheInput, "it is the input video"},
      {"input-link.mp4", Problem::IsTheInput, "it is the input video"},
      {"./input.mp4", Problem::IsTheInput, "it is the input video"},
  };
  for (const auto& pathCase : cases) {
    SCOPED_TRACE(pathCase.output.substr(0, 40));
    const OutputCheck check = CheckOutputPath(pathCase.output, "input.mp4");
    EXPECT_EQ(check.problem, pathCase.problem);
    EXPECT_EQ(check.reason, pathCase.reason);
  }
}

TEST(OutputPathTest, TellsTheUserInOneLine) {
  OutputCheck notRegular;
  notRegular.problem = Problem::NotRegularFile;
  EXPECT_EQ(OutputProblemText("out.mp4", notRegular), "out.mp4: not a regular file");
  OutputCheck cannot;
  cannot.problem = Problem::CannotBeWritten;
  cannot.reason = "Permission denied";
  EXPECT_EQ(OutputProblemText("out.mp4", cannot), "out.mp4: cannot be written: Permission denied");
}

}  // namespace
}  // namespace vistorb
