// SPDX-License-Identifier: GPL-3.0-or-later
// The strip turned round (yaw) and half round (upside down): the same samples as
// the upright strip, moved by whole pixels.
#include <gtest/gtest.h>

#include <memory>
#include <opencv2/core.hpp>
#include <ostream>

#include "settings/ConversionSettings.h"
#include "tests/support/StripMoves.h"
#include "tests/unwarp/TestFrames.h"
#include "unwarp/StripOrientation.h"
#include "unwarp/UnwarpEngine.h"

namespace vistorb {
namespace {

using testing::HalfTurned;
using testing::PatternedFrame;
using testing::ShiftedLeft;

// 200 x 120: lens square (40, 0, 120, 120), a strip of 376 x 60 that the Cylinder
// canvas holds unresized, so its placement rows are the strip itself.
const cv::Mat& Frame() {
  static const cv::Mat frame = PatternedFrame(200, 120);
  return frame;
}

cv::Mat Placement(float projectionMode, bool compressWidth, Sampling sampling,
                  const StripOrientation& orientation) {
  const std::unique_ptr<UnwarpEngine> engine =
      CreateUnwarpEngine(Frame(), projectionMode, compressWidth, {}, sampling, orientation);
  cv::Mat placed;
  if (engine->UnwarpPlacement(Frame(), placed) != UnwarpResult::Ok) return {};
  return placed;
}

bool SameImage(const cv::Mat& a, const cv::Mat& b) {
  return !a.empty() && a.size() == b.size() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

struct TurnCase {
  const char* name;
  double yawDegrees;
  bool upsideDown;
  Sampling sampling;
  int columnsLeft;  // of the 376, after the half turn
};

void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.name; }

class StripOrientationTest : public ::testing::TestWithParam<TurnCase> {};

TEST_P(StripOrientationTest, TurnsTheUprightStripByWholePixels) {
  const TurnCase& c = GetParam();
  const cv::Mat upright = Placement(0.0f, false, c.sampling, {});
  ASSERT_EQ(upright.size(), cv::Size(376, 60));
  const cv::Mat turned =
      Placement(0.0f, false, c.sampling, {.yawDegrees = c.yawDegrees, .upsideDown = c.upsideDown});
  const cv::Mat expected = ShiftedLeft(c.upsideDown ? HalfTurned(upright) : upright, c.columnsLeft);
  EXPECT_TRUE(SameImage(turned, expected));
}

INSTANTIATE_TEST_SUITE_P(
    Turns, StripOrientationTest,
    ::testing::Values(TurnCase{"Upright", 0.0, false, Sampling::Nearest, 0},
                      TurnCase{"QuarterTurnRight", 90.0, false, Sampling::Nearest, 94},
                      TurnCase{"QuarterTurnLeft", -90.0, false, Sampling::Nearest, 282},
                      TurnCase{"FullTurnAndAQuarter", 450.0, false, Sampling::Nearest, 94},
                      TurnCase{"FullTurn", 360.0, false, Sampling::Nearest, 0},
                      // 376 / 360 columns a degree, rounded.
                      TurnCase{"OneDegree", 1.0, false, Sampling::Nearest, 1},
                      TurnCase{"UnderHalfAColumn", 0.4, false, Sampling::Nearest, 0},
                      TurnCase{"UpsideDown", 0.0, true, Sampling::Nearest, 0},
                      TurnCase{"UpsideDownQuarterTurn", 90.0, true, Sampling::Nearest, 94},
                      TurnCase{"LinearQuarterTurn", 90.0, false, Sampling::Linear, 94},
                      TurnCase{"LinearUpsideDown", 0.0, true, Sampling::Linear, 0}),
    testing::NameOfCase());

// Resized into a smaller placement, the half turn is still the upright result
// turned half round: the bilinear fit is the same from either end.
TEST(StripOrientation, HalfTurnHoldsThroughTheFit) {
  const cv::Mat upright = Placement(PANORAMA_MODE_VALUE, true, Sampling::Nearest, {});
  const cv::Mat turned = Placement(PANORAMA_MODE_VALUE, true, Sampling::Nearest,
                                   {.yawDegrees = 0.0, .upsideDown = true});
  ASSERT_FALSE(upright.empty());
  EXPECT_NE(upright.size(), cv::Size(376, 60));
  EXPECT_TRUE(SameImage(turned, HalfTurned(upright)));
}

TEST(StripOrientation, YawColumnsWrapIntoTheStrip) {
  const struct Case {
    double yawDegrees;
    std::int32_t columns;
    std::int32_t shift;
  } cases[] = {{90.0, 6283, 1571}, {-90.0, 6283, 4712}, {359.99, 6283, 0},
               {180.0, 7, 4},      {-720.0, 100, 0},    {45.0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.yawDegrees << " of " << c.columns);
    EXPECT_EQ(YawColumns(c.yawDegrees, c.columns), c.shift);
  }
}

}  // namespace
}  // namespace vistorb
