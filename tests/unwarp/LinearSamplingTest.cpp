// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <ostream>

#include "settings/ConversionSettings.h"
#include "tests/unwarp/TestFrames.h"
#include "unwarp/RemapTable.h"
#include "unwarp/UnwarpEngine.h"

namespace vistorb {
namespace {

using testing::PatternedFrame;

// One coordinate: the pixel it falls in and the next one's weight in 64ths,
// rounded to nearest.
void Split(double coordinate, int& first, int& weight) {
  first = static_cast<int>(std::floor(coordinate));
  weight = static_cast<int>(std::floor((coordinate - first) * 64.0 + 0.5));
}

// The bilinear unwrap written out plainly: the exact coordinates of every strip
// pixel, four lens pixels weighted per channel, then the same fit and composition
// as the nearest unwrap.
cv::Mat ReferenceLinearUnwarp(const UnwarpEngine& engine, const cv::Mat& frame) {
  const cv::Mat lens = frame(engine.lensSquare());
  const AngleSweep sweep = SweepAngles(0.0f, 360.0f, engine.tableCols());
  cv::Mat strip(engine.tableRows(), engine.tableCols(), CV_8UC3);
  for (int row = 0; row < strip.rows; ++row) {
    for (int column = 0; column < strip.cols; ++column) {
      const double x = engine.centreX() + row * sweep.cosines[column];
      const double y = engine.centreY() - row * sweep.sines[column];
      int x0 = 0;
      int wx = 0;
      int y0 = 0;
      int wy = 0;
      Split(x, x0, wx);
      Split(y, y0, wy);
      for (int channel = 0; channel < 3; ++channel) {
        // A neighbour that does not count may lie outside the lens square.
        const auto at = [&](int dy, int dx) {
          return lens.at<cv::Vec3b>(wy == 0 ? y0 : y0 + dy, wx == 0 ? x0 : x0 + dx)[channel];
        };
        const int upper = at(0, 0) * (64 - wx) + at(0, 1) * wx;
        const int lower = at(1, 0) * (64 - wx) + at(1, 1) * wx;
        strip.at<cv::Vec3b>(row, column)[channel] =
            static_cast<uchar>((upper * (64 - wy) + lower * wy + 2048) >> 12);
      }
    }
  }
  cv::Mat canvas = cv::Mat::zeros(engine.outHeight(), engine.outWidth(), CV_8UC3);
  cv::Mat placed = canvas(engine.placement());
  cv::resize(strip, placed, placed.size(), 0, 0, cv::INTER_LINEAR);
  return canvas;
}

struct LinearCase {
  const char* name;
  cv::Mat frame;
  float projectionMode;
  bool compressWidth;
};

void PrintTo(const LinearCase& c, std::ostream* os) { *os << c.name; }

cv::Mat UnpackedFrame(int cols, int rows) {
  const cv::Mat wide = PatternedFrame(cols + 13, rows);
  return wide(cv::Rect(5, 0, cols, rows));
}

class LinearUnwarpTest : public ::testing::TestWithParam<LinearCase> {};

TEST_P(LinearUnwarpTest, MatchesThePlainBilinearUnwrap) {
  const LinearCase& c = GetParam();
  const std::unique_ptr<UnwarpEngine> engine =
      CreateUnwarpEngine(c.frame, c.projectionMode, c.compressWidth, {}, Sampling::Linear);
  ASSERT_NE(engine, nullptr);
  ASSERT_EQ(engine->sampling(), Sampling::Linear);
  const cv::Mat expected = ReferenceLinearUnwarp(*engine, c.frame);
  for (int frameNumber = 0; frameNumber < 2; ++frameNumber) {
    cv::Mat out;
    ASSERT_EQ(engine->UnwarpFrame(c.frame, out), UnwarpResult::Ok);
    ASSERT_EQ(out.size(), expected.size());
    EXPECT_EQ(cv::norm(out, expected, cv::NORM_INF), 0.0) << "frame " << frameNumber;
  }
  cv::Mat placed;
  ASSERT_EQ(engine->UnwarpPlacement(c.frame, placed), UnwarpResult::Ok);
  EXPECT_EQ(cv::norm(placed, expected(engine->placement()), cv::NORM_INF), 0.0);
}

// The weights are the fractions of the coordinates the offset table truncates, so
// every pixel that counts lies inside the lens square.
TEST_P(LinearUnwarpTest, CountedPixelsStayInsideTheLensSquare) {
  const LinearCase& c = GetParam();
  UnwarpEngine engine(Sampling::Linear);
  engine.Initialise(c.frame);
  const std::size_t count = static_cast<std::size_t>(engine.tableRows()) * engine.tableCols();
  ASSERT_NE(engine.linearTable(), nullptr);
  const int side = engine.lensSquare().width;
  for (std::size_t i = 0; i < count; ++i) {
    const LinearWeights weights = engine.linearTable()[i];
    const std::int32_t offset = engine.offsetTable()[i];
    const int y = offset / engine.rowStride() + (weights.bottom != 0 ? 1 : 0);
    const int x =
        (offset % engine.rowStride()) / engine.pixelStride() + (weights.right != 0 ? 1 : 0);
    ASSERT_TRUE(x < side && y < side) << i;
    ASSERT_LE(weights.right, 64) << i;
    ASSERT_LE(weights.bottom, 64) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, LinearUnwarpTest,
    ::testing::Values(
        LinearCase{"Cylinder", PatternedFrame(200, 120), 0.0f, false},
        LinearCase{"PanoramaCompressed", PatternedFrame(200, 120), PANORAMA_MODE_VALUE, true},
        LinearCase{"CylinderOddRadius", PatternedFrame(150, 118), 0.0f, false},
        // The lens square ends at the frame's last byte: no wide loads.
        LinearCase{"LensFillsFrame", PatternedFrame(120, 120), 0.0f, false},
        LinearCase{"UnpackedRows", UnpackedFrame(200, 120), PANORAMA_MODE_VALUE, false},
        LinearCase{"TinyLens", PatternedFrame(4, 4), 0.0f, false},
        LinearCase{"Radius540Cylinder", PatternedFrame(1920, 1080), 0.0f, false}),
    testing::NameOfCase());

TEST(SplitCoordinate, RoundsTheFractionToSixtyFourths) {
  struct Case {
    double coordinate;
    LinearSplit split;
  };
  const Case cases[] = {
      {5.0, {5, 0}},    {5.5, {5, 32}},       {5.25, {5, 16}},      {5.99, {5, 63}},
      {5.995, {5, 64}}, {5.0078125, {5, 1}},  {5.0078124, {5, 0}},  {9.0, {9, 0}},
      {0.0, {0, 0}},    {0.9921875, {0, 64}}, {0.9921874, {0, 63}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.coordinate);
    const LinearSplit split = SplitCoordinate(c.coordinate);
    EXPECT_EQ(split.first, c.split.first);
    EXPECT_EQ(split.weight, c.split.weight);
  }
}

TEST(LinearSampling, UniformLensStaysUniformAndNearestHasNoLinearTable) {
  const cv::Mat frame(120, 200, CV_8UC3, cv::Scalar(90, 160, 230));
  const std::unique_ptr<UnwarpEngine> linear =
      CreateUnwarpEngine(frame, 0.0f, false, {}, Sampling::Linear);
  cv::Mat out;
  ASSERT_EQ(linear->UnwarpPlacement(frame, out), UnwarpResult::Ok);
  cv::Mat difference;
  cv::absdiff(out, cv::Scalar(90, 160, 230), difference);
  EXPECT_EQ(cv::countNonZero(difference.reshape(1)), 0);

  const std::unique_ptr<UnwarpEngine> nearest = CreateUnwarpEngine(frame, 0.0f, false);
  EXPECT_EQ(nearest->sampling(), Sampling::Nearest);
  EXPECT_EQ(nearest->linearTable(), nullptr);
}

}  // namespace
}  // namespace vistorb
