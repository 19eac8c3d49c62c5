// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <ostream>
#include <vector>

#include "tests/unwarp/TestFrames.h"
#include "unwarp/LensDetection.h"

namespace vistorb {
namespace {

using testing::FrameWithBoxes;
using testing::SquareCase;

class DetectLensSquareTest : public ::testing::TestWithParam<SquareCase> {};

TEST_P(DetectLensSquareTest, GivesTheSquareForTheLargestBrightBox) {
  const SquareCase& c = GetParam();
  const cv::Mat frame = FrameWithBoxes(c.frameSize, c.brightBoxes);
  EXPECT_EQ(DetectLensSquare(frame), c.expectedSquare);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, DetectLensSquareTest,
    ::testing::Values(
        SquareCase{
            "BoxCentredOnFrame", {1920, 1080}, {{430, 10, 1060, 1060}}, {430, 10, 1060, 1060}},
        SquareCase{"WholeFrameBright", {1920, 1080}, {{0, 0, 1920, 1080}}, {420, 0, 1080, 1080}},
        SquareCase{
            "PulledTowardCentre", {1920, 1080}, {{800, 0, 1080, 1080}}, {655, 0, 1080, 1080}},
        SquareCase{"ClampedAtTop", {1920, 1080}, {{0, 0, 1920, 600}}, {420, 0, 1080, 1080}},
        SquareCase{
            "SmallBoxNearEdge", {1920, 1080}, {{1700, 100, 220, 220}}, {1377, 225, 220, 220}},
        SquareCase{"NonSquareBox", {2048, 1536}, {{300, 100, 1300, 1320}}, {323, 108, 1310, 1310}},
        SquareCase{"LargestOfSeveral",
                   {1920, 1080},
                   {{10, 10, 100, 100}, {430, 10, 1060, 1060}, {1600, 900, 300, 150}},
                   {430, 10, 1060, 1060}},
        SquareCase{"AllDark", {1920, 1080}, {}, {364, 205, 0, 0}},
        SquareCase{"OddFrameAndBox", {641, 479}, {{100, 50, 301, 299}}, {126, 64, 300, 300}}),
    testing::NameOfCase());

struct ContourCase {
  const char* name;
  cv::Mat frame;
  cv::Rect expectedBox;
};

void PrintTo(const ContourCase& c, std::ostream* os) { *os << c.name; }

cv::Mat RingBesideDisc() {
  cv::Mat frame(400, 600, CV_8UC3, cv::Scalar(0, 0, 0));
  cv::circle(frame, {150, 200}, 120, cv::Scalar(255, 255, 255), 2);  // box about 242 x 242
  cv::circle(frame, {450, 200}, 100, cv::Scalar(255, 255, 255), cv::FILLED);
  return frame;
}

class FindLargestContourRectTest : public ::testing::TestWithParam<ContourCase> {};

TEST_P(FindLargestContourRectTest, MeasuresBoundingBoxes) {
  const ContourCase& c = GetParam();
  EXPECT_EQ(FindLargestContourRect(c.frame), c.expectedBox);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindLargestContourRectTest,
    ::testing::Values(
        ContourCase{"GreyFortyIsDark",
                    FrameWithBoxes({320, 240}, {{10, 20, 100, 50}}, cv::Scalar(40, 40, 40)),
                    {0, 0, 0, 0}},
        ContourCase{"GreyFortyOneIsBright",
                    FrameWithBoxes({320, 240}, {{10, 20, 100, 50}}, cv::Scalar(41, 41, 41)),
                    {10, 20, 100, 50}},
        ContourCase{"RingBeatsSmallerDisc", RingBesideDisc(), {29, 79, 243, 243}},
        ContourCase{"HoleIsNotAContour",
                    [] {
                      cv::Mat frame = FrameWithBoxes({320, 240}, {{20, 20, 200, 200}});
                      frame(cv::Rect(40, 40, 160, 160)).setTo(cv::Scalar(0, 0, 0));
                      frame(cv::Rect(60, 60, 10, 10)).setTo(cv::Scalar(255, 255, 255));
                      return frame;
                    }(),
                    {20, 20, 200, 200}},
        ContourCase{
            "SinglePixelHasAreaOne", FrameWithBoxes({32, 24}, {{5, 6, 1, 1}}), {5, 6, 1, 1}}),
    testing::NameOfCase());

TEST(FindLargestContourRect, FirstOfEqualBoxesWins) {
  const cv::Mat frame = FrameWithBoxes({400, 300}, {{20, 30, 60, 40}, {250, 200, 40, 60}});
  cv::Mat grey;
  cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(grey, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  ASSERT_EQ(contours.size(), 2u);

  EXPECT_EQ(FindLargestContourRect(frame), cv::boundingRect(contours.front()));
}

}  // namespace
}  // namespace vistorb
