// SPDX-License-Identifier: GPL-3.0-or-later
// --view-path's file: its keys as written, and a line that does not read refused
// with the file, the line and what was expected.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "cli/ViewPathFile.h"
#include "tests/support/ScratchDirectory.h"

namespace vistorb::cli {
namespace {

TEST(ViewPathFile, ReadsKeysCommentsAndTurns) {
  const ReadViewPath read = ParseViewPath(
      "# a pan along the shore\n"
      "\n"
      "0     0    0   0  90\n"
      "2.5   <90  -10 0  60   # left, the long way\n"
      "\t1:05 >-45 5.25 -3 120\r\n"
      "1:06  10   0   0   1\n",
      "keys.txt");
  ASSERT_TRUE(read.path) << read.error;
  const std::vector<ViewKey>& keys = read.path->keys();
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[1].seconds, 2.5);
  EXPECT_EQ(keys[1].look, (Look{90.0, -10.0, 0.0, 60.0}));
  EXPECT_EQ(keys[1].turn, ViewKey::YawTurn::Left);
  EXPECT_EQ(keys[2].seconds, 65.0);
  EXPECT_EQ(keys[2].look, (Look{-45.0, 5.25, -3.0, 120.0}));
  EXPECT_EQ(keys[2].turn, ViewKey::YawTurn::Right);
  EXPECT_EQ(keys[3].turn, ViewKey::YawTurn::Shorter);
  EXPECT_EQ(keys[3].look.fovDegrees, 1.0);
}

TEST(ViewPathFile, NamesTheFileTheLineAndWhatWasExpected) {
  const struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"0 0 0 0\n", "keys.txt: line 1: expected TIME YAW PITCH ROLL FOV, five fields, not 4"},
      {"# start\n0 0 0 0 90 1\n",
       "keys.txt: line 2: expected TIME YAW PITCH ROLL FOV, five fields, not 6"},
      {"0 0 0 0 90\nsoon 0 0 0 90\n",
       "keys.txt: line 2: TIME needs seconds or [HH:]MM:SS[.frac], not 'soon'"},
      {"1:75 0 0 0 90\n", "keys.txt: line 1: TIME needs seconds or [HH:]MM:SS[.frac], not '1:75'"},
      {"0 east 0 0 90\n",
       "keys.txt: line 1: YAW needs degrees, >DEGREES (turning right) or <DEGREES (left), not "
       "'east'"},
      {"0 >>90 0 0 90\n",
       "keys.txt: line 1: YAW needs degrees, >DEGREES (turning right) or <DEGREES (left), not "
       "'>>90'"},
      {"0 0 0,5 0 90\n", "keys.txt: line 1: PITCH needs degrees, not '0,5'"},
      {"0 0 0 nan 90\n", "keys.txt: line 1: ROLL needs degrees, not 'nan'"},
      {"0 0 0 0 170\n", "keys.txt: line 1: FOV needs degrees from 1 to 150, not '170'"},
      {"0 0 0 0 0.5\n", "keys.txt: line 1: FOV needs degrees from 1 to 150, not '0.5'"},
      {"2 0 0 0 90\n2 10 0 0 90\n",
       "keys.txt: line 2: TIME 2 is not after the key before it (2 s)"},
      {"2 0 0 0 90\n\n1.5 10 0 0 90\n",
       "keys.txt: line 3: TIME 1.5 is not after the key before it (2 s)"},
      {"# nothing but this\n\n", "keys.txt: no keys (TIME YAW PITCH ROLL FOV, one a line)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ReadViewPath read = ParseViewPath(c.text, "keys.txt");
    EXPECT_FALSE(read.path);
    EXPECT_EQ(read.error, c.error);
  }
}

TEST(ViewPathFile, ReadsOnlyARegularFile) {
  const testing::ScratchDirectory scratch;
  std::ofstream("keys.txt") << "0 0 0 0 90\n";
  EXPECT_TRUE(ReadViewPathFile("keys.txt").path);
  EXPECT_EQ(ReadViewPathFile("missing.txt").error, "missing.txt: No such file or directory");
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  EXPECT_EQ(ReadViewPathFile("fifo").error, "fifo: not a regular file");
}

}  // namespace
}  // namespace vistorb::cli
