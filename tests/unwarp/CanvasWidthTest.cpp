// SPDX-License-Identifier: GPL-3.0-or-later
// A canvas wider than the maximum width: scaled down as a whole, bands included, and
// each of its pixels read straight from the lens.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <ostream>

#include "settings/ConversionSettings.h"
#include "tests/unwarp/TestFrames.h"
#include "unwarp/OutputLayout.h"
#include "unwarp/UnwarpEngine.h"

namespace vistorb {
namespace {

struct WidthCase {
  const char* name;
  float projectionMode;
  bool compressWidth;
  std::int32_t maxWidth;
  std::int32_t outWidth;
  std::int32_t outHeight;
  cv::Rect placement;
};

void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.name; }

class CanvasWidthTest : public ::testing::TestWithParam<WidthCase> {};

// A lens of radius 1000 (a 4K camera's): the strip is 6283 x 1000, the Cylinder
// canvas 6282 x 3000 with the strip in its middle third.
TEST_P(CanvasWidthTest, ScalesTheCanvasAndItsBands) {
  const WidthCase& c = GetParam();
  const OutputLayout layout =
      ComputeOutputLayout(1000, 6283, c.projectionMode, c.compressWidth, c.maxWidth);
  EXPECT_EQ(layout.outWidth, c.outWidth);
  EXPECT_EQ(layout.outHeight, c.outHeight);
  EXPECT_EQ(layout.placement, c.placement);
}

INSTANTIATE_TEST_SUITE_P(
    Widths, CanvasWidthTest,
    ::testing::Values(
        WidthCase{"NoLimit", 0.0f, false, 0, 6282, 3000, {0, 1000, 6282, 1000}},
        WidthCase{"LimitAtTheWidth", 0.0f, false, 6282, 6282, 3000, {0, 1000, 6282, 1000}},
        WidthCase{"LimitAboveTheWidth", 0.0f, false, 8192, 6282, 3000, {0, 1000, 6282, 1000}},
        // 3000 x 4096 / 6282 = 1956.06 rows; the bands stay a third each.
        WidthCase{"Cylinder4096", 0.0f, false, 4096, 4096, 1956, {0, 652, 4096, 652}},
        // An odd limit gives the even width below; 1955.1 rows are made even.
        WidthCase{"OddLimit", 0.0f, false, 4095, 4094, 1954, {0, 651, 4094, 652}},
        // Panorama: 6282 x 1636, the strip in the top 999 rows.
        WidthCase{"Panorama4096", PANORAMA_MODE_VALUE, false, 4096, 4096, 1066, {0, 0, 4096, 651}},
        // Compressed first (3140 x 3000), then limited.
        WidthCase{"Compressed2048", 0.0f, true, 2048, 2048, 1956, {0, 652, 2048, 652}},
        WidthCase{"CompressedUnderTheLimit", 0.0f, true, 4096, 3140, 3000, {0, 1000, 3140, 1000}},
        WidthCase{"Narrowest", 0.0f, false, 16, 16, 8, {0, 3, 16, 2}}),
    testing::NameOfCase());

// The exact lens coordinates of each pixel of a placement that the strip is fitted
// into: the fit's pixel centres (as a bilinear resize places them) on the strip, the
// strip's row r at radius r and column j at the angle j x 360 / columns, counter-
// clockwise from the lens centre's right; in frame coordinates.
cv::Mat LensCoordinatesOf(const UnwarpEngine& engine, cv::Size placement) {
  cv::Mat coordinates(placement, CV_32FC2);
  const double columns = engine.tableCols();
  const cv::Rect lens = engine.lensSquare();
  for (int y = 0; y < placement.height; ++y) {
    const double radius = (y + 0.5) * engine.tableRows() / placement.height - 0.5;
    for (int x = 0; x < placement.width; ++x) {
      const double angle = ((x + 0.5) * columns / placement.width - 0.5) * 2.0 * CV_PI / columns;
      coordinates.at<cv::Point2f>(y, x) =
          cv::Point2f(static_cast<float>(lens.x + engine.centreX() + radius * std::cos(angle)),
                      static_cast<float>(lens.y + engine.centreY() - radius * std::sin(angle)));
    }
  }
  return coordinates;
}

// The engine's canvas at the limit reads each pixel of the smaller placement straight
// from the lens, once: linear sampling is the bilinear sample at the pixel's exact lens
// coordinates (as cv::remap takes it, in 32nds of a pixel against the engine's 64ths),
// nearest the pixel they truncate to (but for the few a rounding moves); the rest of
// the canvas is black.
TEST(CanvasWidth, SmallerCanvasIsReadStraightFromTheLens) {
  // 1920 x 1080: radius 540, a strip of 3392 x 540.
  const cv::Mat frame = testing::PatternedFrame(1920, 1080);
  for (const Sampling sampling : {Sampling::Nearest, Sampling::Linear}) {
    SCOPED_TRACE(sampling == Sampling::Linear ? "linear" : "nearest");
    const std::unique_ptr<UnwarpEngine> limited =
        CreateUnwarpEngine(frame, 0.0f, false, {}, sampling, {}, 2048);
    cv::Mat canvas;
    ASSERT_EQ(limited->UnwarpFrame(frame, canvas), UnwarpResult::Ok);
    ASSERT_EQ(canvas.size(), cv::Size(2048, 978));
    const cv::Rect placement = limited->placement();
    EXPECT_EQ(placement, cv::Rect(0, 326, 2048, 326));

    const cv::Mat exact = LensCoordinatesOf(*limited, placement.size());
    cv::Mat coordinates = exact.clone();
    if (sampling == Sampling::Nearest) {
      for (auto& point : cv::Mat_<cv::Point2f>(coordinates)) {
        point = cv::Point2f(std::floor(point.x), std::floor(point.y));
      }
    }
    cv::Mat expected;
    cv::remap(frame, expected, coordinates, cv::noArray(),
              sampling == Sampling::Linear ? cv::INTER_LINEAR : cv::INTER_NEAREST);
    cv::Mat difference;
    cv::absdiff(canvas(placement), expected, difference);
    if (sampling == Sampling::Linear) {
      // Neighbours of the frame differ by up to 215 levels: a 128th of a pixel is a
      // level or two there.
      EXPECT_LE(cv::norm(difference, cv::NORM_INF), 8.0);
      EXPECT_LT(cv::mean(difference.reshape(1))[0], 0.5);
    } else {
      // Only a coordinate within a few thousandths of a pixel's edge may name the
      // pixel on the other side.
      int far = 0;
      for (int y = 0; y < placement.height; ++y) {
        for (int x = 0; x < placement.width; ++x) {
          if (difference.at<cv::Vec3b>(y, x) == cv::Vec3b()) continue;
          const cv::Point2f point = exact.at<cv::Point2f>(y, x);
          const auto edge = [](float c) { return std::abs(c - std::round(c)); };
          if (std::min(edge(point.x), edge(point.y)) > 0.005f) ++far;
        }
      }
      EXPECT_EQ(far, 0);
    }
    cv::Mat bands = canvas.clone();
    bands(placement).setTo(cv::Scalar::all(0));
    EXPECT_EQ(cv::countNonZero(bands.reshape(1)), 0);
  }
}

}  // namespace
}  // namespace vistorb
