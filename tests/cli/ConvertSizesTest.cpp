// SPDX-License-Identifier: GPL-3.0-or-later
// The sizes and levels of a 4K camera's panorama, with and without --max-width, in
// H.264 and HEVC: the level the encoders write, read back from the file, is the
// lowest that the tables give for the picture's size and rate; the H.264 canvas
// beyond what most devices decode is told of once, before the work.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/CodecLevels.h"
#include "tests/cli/RunConvert.h"
#include "tests/support/MediaFile.h"
#include "tests/support/ScratchDirectory.h"
#include "tools/SampleClip.h"

namespace vistorb {
namespace {

using testing::Contains;
using testing::Convert;
using testing::ProgramResult;

constexpr double kFramesPerSecond = 30.0;
constexpr const char* kWarning =
    "big.mp4: the output, 6282x3000, needs H.264 level 6; most phones, headsets and TVs "
    "decode at most 4096 wide. Use --max-width 4096, or --codec hevc for 8192.\n";

struct SizeCase {
  const char* name;
  std::vector<std::string> options;
  int width;
  int height;
  AVCodecID codec;
  int level;  // as the stream carries it
  bool warned;
};

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(ConvertSizes, LevelsAreTheLowestAndTheWideH264CanvasIsToldOfOnce) {
  testing::ScratchDirectory scratch;
  // A 4K camera's lens of radius 1000: a strip of 6283 x 1000.
  SampleClipOptions clip;
  clip.width = 2000;
  clip.height = 2000;
  clip.frameCount = 3;
  clip.framesPerSecond = static_cast<int>(kFramesPerSecond);
  clip.audio = false;
  ASSERT_EQ(WriteSampleClip("big.mp4", clip), "");

  const SizeCase cases[] = {
      {"H264", {}, 6282, 3000, AV_CODEC_ID_H264, 60, true},
      {"H264At4096", {"--max-width", "4096"}, 4096, 1956, AV_CODEC_ID_H264, 51, false},
      {"Hevc", {"--codec", "hevc"}, 6282, 3000, AV_CODEC_ID_HEVC, 180, false},
      {"HevcAt4096",
       {"--codec", "hevc", "--max-width=4096"},
       4096,
       1956,
       AV_CODEC_ID_HEVC,
       150,
       false},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string output = std::string(c.name) + ".mp4";
    std::vector<std::string> arguments = {"--lens", "1000,1000,1000", "--preset", "ultrafast"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.insert(arguments.end(), {"-o", output, "big.mp4"});
    const ProgramResult result = Convert(arguments);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;

    const auto file = testing::ReadMediaFile(output);
    ASSERT_TRUE(file);
    const testing::StreamRecord* video = file->First(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->width, c.width);
    EXPECT_EQ(video->height, c.height);
    EXPECT_EQ(video->codec, c.codec);
    EXPECT_EQ(video->level, c.level);
    const CodecLevel lowest = c.codec == AV_CODEC_ID_H264
                                  ? LowestH264Level(c.width, c.height, kFramesPerSecond)
                                  : LowestHevcLevel(c.width, c.height, kFramesPerSecond);
    EXPECT_EQ(video->level, lowest.idc);

    const std::string& told = result.standardError;
    EXPECT_EQ(Occurrences(told, "needs H.264 level"), c.warned ? 1u : 0u) << told;
    if (c.warned) {
      EXPECT_TRUE(Contains(told, kWarning)) << told;
      // Before the work: ahead of the first progress line and the outcome.
      EXPECT_LT(told.find(kWarning), told.find("progress:"));
      EXPECT_LT(told.find(kWarning), told.find("big.mp4: completed!"));
    }
  }
}

}  // namespace
}  // namespace vistorb
