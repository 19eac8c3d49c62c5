// SPDX-License-Identifier: GPL-3.0-or-later
// The pipeline's canvas: black around the placement rows whatever is written into
// them, and refused for placements that are not whole rows of it.
#include <gtest/gtest.h>

#include <ostream>

#include "picture/BlackCanvas.h"

namespace vistorb {
namespace {

struct CanvasCase {
  const char* name;
  int width;
  int height;
  cv::Rect placement;
  bool made;
};

void PrintTo(const CanvasCase& c, std::ostream* os) { *os << c.name; }

class BlackCanvasTest : public ::testing::TestWithParam<CanvasCase> {};

TEST_P(BlackCanvasTest, KeepsTheRowsAroundThePlacementBlack) {
  const CanvasCase& c = GetParam();
  BlackCanvas canvas;
  ASSERT_EQ(canvas.Make(c.width, c.height, c.placement), c.made);
  EXPECT_EQ(canvas.empty(), !c.made);
  if (!c.made) return;
  const cv::Mat& image = canvas.image();
  ASSERT_EQ(image.size(), cv::Size(c.width, c.height));
  ASSERT_EQ(image.type(), CV_8UC3);
  EXPECT_TRUE(image.isContinuous());
  EXPECT_EQ(canvas.placed().data, image.ptr(c.placement.y));
  EXPECT_EQ(canvas.placed().size(), c.placement.size());

  cv::Mat placed = canvas.placed();
  placed.setTo(cv::Scalar(1, 2, 3));
  cv::Mat expected = cv::Mat::zeros(c.height, c.width, CV_8UC3);
  expected(c.placement).setTo(cv::Scalar(1, 2, 3));
  EXPECT_EQ(cv::norm(image, expected, cv::NORM_INF), 0.0);
  canvas.Release();
  EXPECT_TRUE(canvas.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Placements, BlackCanvasTest,
    ::testing::Values(CanvasCase{"Cylinder", 628, 300, {0, 100, 628, 100}, true},
                      CanvasCase{"PanoramaTopRows", 628, 150, {0, 0, 628, 99}, true},
                      CanvasCase{"WholeCanvas", 64, 32, {0, 0, 64, 32}, true},
                      CanvasCase{"EmptyPlacement", 64, 32, {0, 0, 64, 0}, false},
                      CanvasCase{"NarrowerThanTheCanvas", 64, 32, {2, 0, 60, 10}, false},
                      CanvasCase{"PastTheLastRow", 64, 32, {0, 30, 64, 3}, false},
                      CanvasCase{"NoCanvas", 0, 0, {0, 0, 0, 0}, false}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vistorb
