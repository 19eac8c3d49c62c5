// SPDX-License-Identifier: GPL-3.0-or-later
// vistorb-sample's command line: usage errors exit 2 with a message, --help
// exits 0, and the options reach the clip.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/ScratchDirectory.h"

namespace {

namespace fs = std::filesystem;

int RunSample(const std::string& arguments) {
  std::string command =
      std::string("'") + VISTORB_SAMPLE_PROGRAM + "' " + arguments + " >/dev/null 2>&1";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SampleProgramTest, RefusesBadUsageWithStatus2) {
  vistorb::testing::ScratchDirectory scratch;
  const char* cases[] = {
      "",                                 // no output
      "-o",                               // option without its value
      "--bogus -o x.mp4",                 // unknown option
      "--size 320 -o x.mp4",              // not WxH
      "--size 321x240 -o x.mp4",          // odd
      "--size 0x240 -o x.mp4",            // zero
      "--fps 0 -o x.mp4",                 // zero
      "--fps 2.5 -o x.mp4",               // not whole
      "--frames -1 -o x.mp4",             // negative
      "--seconds 0 -o x.mp4",             // zero length
      "--seconds 0.01 -o x.mp4",          // rounds to no frame
      "--frames 3 --seconds 1 -o x.mp4",  // both lengths
      "--centre 10 -o x.mp4",             // not X,Y
      "--radius 0 -o x.mp4",              // zero
      "--codec vp9 -o x.mp4",             // unknown codec
      "--no-audio=yes -o x.mp4",          // flag with a value
  };
  for (const char* arguments : cases) {
    EXPECT_EQ(RunSample(arguments), 2) << arguments;
  }
  EXPECT_FALSE(fs::exists("x.mp4"));
}

TEST(SampleProgramTest, HelpExitsZero) { EXPECT_EQ(RunSample("--help"), 0); }

TEST(SampleProgramTest, FailedWriteExits1) {
  EXPECT_EQ(RunSample("-o /nonexistent-folder-of-vistorb/x.mp4"), 1);
}

TEST(SampleProgramTest, WritesTheClipAsked) {
  vistorb::testing::ScratchDirectory scratch;
  const fs::path path = scratch.path() / "clip.mkv";
  ASSERT_EQ(RunSample("--size=160x120 --fps 10 --seconds 0.5 --centre 70,60 --radius 40 --no-audio "
                      "--codec mpeg4 -o '" +
                      path.string() + "'"),
            0);
  std::string probe =
      "ffprobe -v error -count_packets -show_entries "
      "stream=codec_name,width,height,nb_read_packets "
      "-of csv=p=0 '" +
      path.string() + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(probe.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  char line[256] = {};
  ASSERT_NE(std::fgets(line, sizeof line, pipe.get()), nullptr);
  EXPECT_STREQ(line, "mpeg4,160,120,5\n");
  EXPECT_EQ(std::fgets(line, sizeof line, pipe.get()), nullptr) << "a second stream: " << line;
}

}  // namespace
