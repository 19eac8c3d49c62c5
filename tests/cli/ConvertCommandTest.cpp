// SPDX-License-Identifier: GPL-3.0-or-later
// vistorb-convert as a user runs it: exit status, standard output and error.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/RunConvert.h"
#include "tests/support/ScratchDirectory.h"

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

TEST_F(ConvertCommandTest, MissingInputSaysWhyAndFails) {
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "not quiet");
    std::vector<std::string> arguments = {"missing.mp4"};
    if (quiet) arguments.insert(arguments.begin(), "--quiet");

    const ProgramResult result = Convert(arguments);

    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.standardError.find("missing.mp4: cannot be read: No such file or directory\n"
                                        "missing.mp4: save fail !\n"),
              std::string::npos)
        << result.standardError;
    EXPECT_EQ(result.standardError.find("Converting"), std::string::npos);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_FALSE(std::filesystem::exists("Vistorb.mp4"));
    EXPECT_EQ(CountIntermediateFiles(), 0);
  }
}

}  // namespace
}  // namespace vistorb
