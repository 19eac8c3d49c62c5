// SPDX-License-Identifier: GPL-3.0-or-later
// The lowest levels of H.264 and HEVC for a picture size and rate, at the limits of
// the standards' tables, and which H.264 pictures most devices decode.
#include <gtest/gtest.h>

#include "output/CodecLevels.h"

namespace vistorb {
namespace {

struct LevelCase {
  int width;
  int height;
  double framesPerSecond;
  int h264;  // level_idc
  int hevc;  // general_level_idc
};

TEST(CodecLevels, LowestLevelHoldsTheSizeAndTheRate) {
  const LevelCase cases[] = {
      {176, 144, 15.0, 10, 30},
      // 8160 macroblocks: levels 4 and 4.1 hold them at 30 (244,800 a second), 4.2 at 60.
      {1920, 1080, 30.0, 40, 120},
      {1920, 1080, 60.0, 42, 123},
      {3840, 2160, 30.0, 51, 150},
      {3840, 2160, 60.0, 52, 153},
      // A 4K camera's lens at 4096 wide: 31,488 macroblocks, 8,011,776 samples.
      {4096, 1956, 30.0, 51, 150},
      {4096, 1956, 60.0, 52, 153},
      // 36,864 macroblocks, level 5.1's largest frame, but 1,105,920 a second at 30;
      // 9,437,184 samples, more than HEVC's level 5 frame.
      {4096, 2304, 30.0, 52, 180},
      {4096, 2304, 25.0, 51, 180},
      // The same lens at full width, or at half of it: more than level 5.2 holds.
      {6282, 3000, 30.0, 60, 180},
      {3140, 3000, 30.0, 60, 180},
      {8192, 4320, 30.0, 60, 180},
      {8192, 4320, 60.0, 61, 183},
      // Few samples, but wider than the sides below H.264's level 5.1 (543
      // macroblocks) and HEVC's level 6 (8444 samples at level 5).
      {8500, 96, 30.0, 51, 180},
      // Wider than any level's side: 1063 macroblocks; 16,888 samples for HEVC.
      {17000, 100, 30.0, 0, 0},
      // Without a rate, the size alone.
      {1920, 1080, 0.0, 40, 120},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " at " << c.framesPerSecond);
    EXPECT_EQ(LowestH264Level(c.width, c.height, c.framesPerSecond).idc, c.h264);
    EXPECT_EQ(LowestHevcLevel(c.width, c.height, c.framesPerSecond).idc, c.hevc);
  }
  EXPECT_EQ(LowestH264Level(6282, 3000, 30.0).name, "6");
  EXPECT_EQ(LowestH264Level(4096, 1956, 30.0).name, "5.1");
  EXPECT_EQ(LowestHevcLevel(17000, 100, 30.0).name, "");
}

TEST(CodecLevels, WidelyPlayingH264StopsAt4096WideAndLevel52sFrame) {
  EXPECT_TRUE(H264PlaysWidely(4096, 1956));
  EXPECT_TRUE(H264PlaysWidely(4096, 2304));
  EXPECT_FALSE(H264PlaysWidely(4096, 2320));
  EXPECT_FALSE(H264PlaysWidely(4098, 100));
  EXPECT_FALSE(H264PlaysWidely(3140, 3000));
  EXPECT_TRUE(H264PlaysWidely(1920, 1080));
}

TEST(CodecLevels, WidestWidelyPlayingWidthKeepsTheProportions) {
  const struct Case {
    int width;
    int height;
    int widest;
  } cases[] = {
      {6282, 3000, 4096},
      {4096, 1956, 4096},
      {1920, 1080, 1920},
      // Tall: 1536 x 6144 is 96 x 384 macroblocks, level 5.2's 36,864.
      {2000, 8000, 1536},
      {4099, 100, 4096},
      {0, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    EXPECT_EQ(WidestWidelyPlayingWidth(c.width, c.height), c.widest);
  }
}

}  // namespace
}  // namespace vistorb
