// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures are converted from their own range: a full-range grey comes out as the
// same grey, a limited-range one is expanded.
#include <gtest/gtest.h>

#include "conversion/ConvertVideo.h"
#include "tests/support/DecodeVideo.h"
#include "tests/support/MediaFile.h"
#include "tests/support/RecordingEvents.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/TestClips.h"

namespace vistorb {
namespace {

struct RangeCase {
  const char* name;
  bool fullRange;
  std::uint8_t discLuma;
  int expectedGrey;
};

class FullRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(FullRangeTest, DiscGreyComesOutRight) {
  testing::ScratchDirectory folder;
  testing::FlatDiscClip clip;
  clip.fullRange = GetParam().fullRange;
  clip.discLuma = GetParam().discLuma;
  ASSERT_TRUE(testing::WriteFlatDiscClip(folder.Path("in.mp4"), clip));
  testing::RecordingEvents window;
  SharedSettings settings;
  ASSERT_EQ(ConvertVideo(folder.Path("in.mp4"), folder.Path("temp.mp4"), window, settings).result,
            TranscodeResult::Succeeded);

  const auto pictures = testing::DecodeVideoAsBgr(folder.Path("temp.mp4"));
  ASSERT_EQ(pictures.size(), static_cast<std::size_t>(clip.frameCount));
  // Cylinder: the strip fills the middle third; its middle row lies halfway out
  // along the radius, well inside the disc.
  const cv::Mat& picture = pictures.back();
  const cv::Vec3b pixel = picture.at<cv::Vec3b>(picture.rows / 2, picture.cols / 2);
  // Two lossy colour conversions and the encoder shift a few levels; the wrong range
  // would be 14 levels off.
  for (int channel = 0; channel < 3; ++channel) {
    EXPECT_NEAR(pixel[channel], GetParam().expectedGrey, 6) << channel;
  }
}

// Limited range maps 16..235 onto 0..255: 200 becomes (200 - 16) x 255 / 219 = 214.
const RangeCase kRanges[] = {
    {"FullRange", true, 200, 200},
    {"LimitedRange", false, 200, 214},
};

INSTANTIATE_TEST_SUITE_P(Ranges, FullRangeTest, ::testing::ValuesIn(kRanges),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vistorb
