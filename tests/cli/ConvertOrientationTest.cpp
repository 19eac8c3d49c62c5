// SPDX-License-Identifier: GPL-3.0-or-later
// --yaw and --upside-down, in the preview (where the canvas is exact) and in the
// converted video: a quarter turn moves the strip a quarter of its width to the
// left, the half turn turns it round in its place.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "tests/cli/RunConvert.h"
#include "tests/support/DecodeVideo.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/StripMoves.h"
#include "tools/SampleClip.h"

namespace vistorb {
namespace {

using testing::Convert;
using testing::HalfTurned;
using testing::ProgramResult;
using testing::ShiftedLeft;

// The clip's lens placed by hand at radius 102: a strip of 640 x 102, which the
// Cylinder canvas (640 x 306) holds unresized in rows 102 to 203. A quarter of it
// is even, so the turned colour samples fall where the upright ones do.
const std::vector<std::string> kLens = {"--lens", "160,120,102"};
const cv::Rect kPlacement(0, 102, 640, 102);
constexpr int kQuarter = 160;

// The canvas of a preview: below the picture's 240 rows, as wide as the sheet.
cv::Mat PreviewCanvas(const std::string& png) {
  const std::vector<cv::Mat> sheets = testing::DecodeVideoAsBgr(png);
  if (sheets.empty() || sheets.front().rows != 240 + 306 || sheets.front().cols != 640) return {};
  return sheets.front().rowRange(240, 546).clone();
}

cv::Mat FirstPicture(const std::string& path) {
  const std::vector<cv::Mat> pictures = testing::DecodeVideoAsBgr(path);
  return pictures.empty() ? cv::Mat() : pictures.front();
}

double MeanDifference(const cv::Mat& first, const cv::Mat& second) {
  if (first.empty() || first.size() != second.size()) return 255.0;
  return cv::norm(first, second, cv::NORM_L1) / static_cast<double>(first.total() * 3);
}

class ConvertOrientationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SampleClipOptions clip;
    clip.frameCount = 4;
    clip.audio = false;
    ASSERT_EQ(WriteSampleClip("clip.mp4", clip), "");
  }

  static ProgramResult Run(const std::vector<std::string>& options) {
    std::vector<std::string> arguments = kLens;
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back("clip.mp4");
    return Convert(arguments);
  }

  testing::ScratchDirectory scratch_;
};

TEST_F(ConvertOrientationTest, PreviewShowsTheStripTurned) {
  ASSERT_EQ(Run({"--preview", "upright.png"}).exitStatus, 0);
  ASSERT_EQ(Run({"--yaw", "90", "--preview", "yaw.png"}).exitStatus, 0);
  ASSERT_EQ(Run({"--upside-down", "--preview", "upside-down.png"}).exitStatus, 0);
  const cv::Mat upright = PreviewCanvas("upright.png");
  ASSERT_FALSE(upright.empty());
  const cv::Mat yaw = PreviewCanvas("yaw.png");
  const cv::Mat upsideDown = PreviewCanvas("upside-down.png");
  ASSERT_FALSE(yaw.empty());
  ASSERT_FALSE(upsideDown.empty());

  EXPECT_EQ(cv::norm(yaw(kPlacement), ShiftedLeft(upright(kPlacement), kQuarter), cv::NORM_INF),
            0.0);
  EXPECT_EQ(cv::norm(upsideDown, HalfTurned(upright), cv::NORM_INF), 0.0);
  EXPECT_GT(MeanDifference(upsideDown, upright), 10.0);
}

// The video's pictures are turned the same way: losslessly encoded, and with the
// turns moving the subsampled colour by whole samples, exactly.
TEST_F(ConvertOrientationTest, ConvertedPicturesAreTurned) {
  ASSERT_EQ(Run({"--crf", "0", "-o", "upright.mp4"}).exitStatus, 0);
  ASSERT_EQ(Run({"--crf", "0", "--yaw=90", "-o", "yaw.mp4"}).exitStatus, 0);
  ASSERT_EQ(Run({"--crf", "0", "--upside-down", "-o", "upside-down.mp4"}).exitStatus, 0);
  const cv::Mat upright = FirstPicture("upright.mp4");
  ASSERT_EQ(upright.size(), cv::Size(640, 306));
  const cv::Mat yaw = FirstPicture("yaw.mp4");
  const cv::Mat upsideDown = FirstPicture("upside-down.mp4");

  EXPECT_EQ(MeanDifference(yaw(kPlacement), ShiftedLeft(upright(kPlacement), kQuarter)), 0.0);
  EXPECT_EQ(MeanDifference(upsideDown, HalfTurned(upright)), 0.0);
  EXPECT_GT(MeanDifference(yaw, upright), 5.0);
  EXPECT_GT(MeanDifference(upsideDown, upright), 5.0);
}

}  // namespace
}  // namespace vistorb
