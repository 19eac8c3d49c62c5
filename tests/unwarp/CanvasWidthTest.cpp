// SPDX-License-Identifier: GPL-3.0-or-later
// A canvas wider than the maximum width: scaled down as a whole, bands included, and
// the strip resized into it in one step.
#include <gtest/gtest.h>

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

// The engine's canvas at the limit holds the strip resized straight into the
// smaller placement, as one bilinear fit of the upright strip, and black around it.
TEST(CanvasWidth, StripIsResizedIntoTheSmallerCanvasDirectly) {
  // 1920 x 1080: radius 540, a strip of 3392 x 540 that the full Cylinder canvas
  // holds unresized.
  const cv::Mat frame = testing::PatternedFrame(1920, 1080);
  const std::unique_ptr<UnwarpEngine> full = CreateUnwarpEngine(frame, 0.0f, false);
  const std::unique_ptr<UnwarpEngine> limited =
      CreateUnwarpEngine(frame, 0.0f, false, {}, Sampling::Nearest, {}, 2048);
  cv::Mat strip;
  ASSERT_EQ(full->UnwarpPlacement(frame, strip), UnwarpResult::Ok);
  ASSERT_EQ(strip.size(), cv::Size(3392, 540));

  cv::Mat canvas;
  ASSERT_EQ(limited->UnwarpFrame(frame, canvas), UnwarpResult::Ok);
  ASSERT_EQ(canvas.size(), cv::Size(2048, 978));
  const cv::Rect placement = limited->placement();
  EXPECT_EQ(placement, cv::Rect(0, 326, 2048, 326));
  cv::Mat expected;
  cv::resize(strip, expected, placement.size(), 0.0, 0.0, cv::INTER_LINEAR);
  EXPECT_EQ(cv::norm(canvas(placement), expected, cv::NORM_INF), 0.0);
  cv::Mat bands = canvas.clone();
  bands(placement).setTo(cv::Scalar::all(0));
  EXPECT_EQ(cv::countNonZero(bands.reshape(1)), 0);
}

}  // namespace
}  // namespace vistorb
