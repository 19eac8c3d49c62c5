// SPDX-License-Identifier: GPL-3.0-or-later
// vistorb-convert as a user runs it: exit status, standard output and error.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/RunConvert.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/TestClips.h"
#include "tools/SampleClip.h"

namespace vistorb {
namespace {

using testing::Convert;
using testing::CountIntermediateFiles;
using testing::ProgramResult;

class ConvertCommandTest : public ::testing::Test {
 protected:
  testing::ScratchDirectory scratch_;
};

TEST_F(ConvertCommandTest, HelpAndVersionGoToStandardOutput) {
  const ProgramResult help = Convert({"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_TRUE(help.standardOutput.starts_with("Usage: vistorb-convert")) << help.standardOutput;
  EXPECT_NE(help.standardOutput.find("--threads"), std::string::npos);
  EXPECT_EQ(help.standardError, "");

  const ProgramResult version = Convert({"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.standardOutput,
            "vistorb-convert " VISTORB_VERSION_TEXT
            "\n"
            "Copyright (C) 2026 The Vistorb developers\n"
            "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
            "This is free software: you are free to change and redistribute it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n");
}

TEST_F(ConvertCommandTest, BadUsageExitsWithTwoAndAShortUsage) {
  testing::WriteFile("in.mp4", "not really a video");
  const std::vector<std::string> cases[] = {
      {},
      {"--mode", "sideways", "in.mp4"},
      {"--threads", "-3", "in.mp4"},
      {"--unknown", "in.mp4"},
      {"in.mp4", "in.mp4"},
      {"-o", "in.mp4", "in.mp4"},
      {"-d", "in.mp4", "in.mp4"},
      {"-", "--quiet"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const ProgramResult result = Convert(arguments);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_TRUE(result.standardError.starts_with("vistorb-convert: ")) << result.standardError;
    EXPECT_NE(result.standardError.find("Usage: vistorb-convert"), std::string::npos);
    EXPECT_EQ(result.standardOutput, "");
  }
  EXPECT_EQ(testing::ReadFile("in.mp4"), "not really a video");
  EXPECT_EQ(CountIntermediateFiles(), 0);
}

// An input named alone that cannot be converted is refused with the reason, before
// any work: a file that is not there, and files that are no camera's video or
// photo (text, which FFmpeg would read as a terminal's screen; sound alone; data).
TEST_F(ConvertCommandTest, InputThatCannotBeConvertedSaysWhyAndFails) {
  std::string readme;
  for (int line = 0; line < 40; ++line) readme += "Notes on the clips of the day.\n";
  testing::WriteFile("README.txt", readme);
  testing::WriteRandomBytes("data.bin", 64 * 1024);
  ASSERT_EQ(WriteSampleClip("clip.mp4", {}), "");
  ASSERT_TRUE(testing::Remux("clip.mp4", "tone.m4a", {.keepStreamsOf = AVMEDIA_TYPE_AUDIO}));
  const struct Case {
    const char* input;
    const char* reason;
  } cases[] = {
      {"missing.mp4", "cannot be read: No such file or directory"},
      {"README.txt", "not a video or photo"},
      {"tone.m4a", "not a video or photo"},
      {"data.bin", "not a video or photo"},
  };
  for (const Case& inputCase : cases) {
    for (const bool quiet : {false, true}) {
      SCOPED_TRACE(std::string(inputCase.input) + (quiet ? ", quiet" : ""));
      std::vector<std::string> arguments = {inputCase.input};
      if (quiet) arguments.insert(arguments.begin(), "--quiet");

      const ProgramResult result = Convert(arguments);

      EXPECT_EQ(result.exitStatus, 1);
      const std::string input = inputCase.input;
      EXPECT_EQ(result.standardError,
                input + ": " + inputCase.reason + "\n" + input + ": save fail !\n");
      EXPECT_EQ(result.standardOutput, "");
      EXPECT_FALSE(std::filesystem::exists("Vistorb.mp4"));
      EXPECT_EQ(CountIntermediateFiles(), 0);
    }
  }
}

}  // namespace
}  // namespace vistorb
