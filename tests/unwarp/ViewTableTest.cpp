// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures written through a table of their own pixels: a full turn of the sphere is
// the canvas the strip makes, a flat view sees only what the strip saw, and a view
// that moves is, at each look, the view made for that look alone.
#include <gtest/gtest.h>

#include <memory>
#include <opencv2/core.hpp>
#include <ostream>

#include "settings/ConversionSettings.h"
#include "tests/unwarp/TestFrames.h"
#include "unwarp/UnwarpEngine.h"

namespace vistorb {
namespace {

// 200 x 120: lens square (40, 0, 120, 120), a strip of 376 x 60, which the Cylinder
// canvas (376 x 180) holds unresized in rows 60 to 119.
const cv::Mat& Frame() {
  static const cv::Mat frame = testing::PatternedFrame(200, 120);
  return frame;
}

cv::Mat Unwarped(Sampling sampling, const StripOrientation& orientation,
                 const EngineView& view = {}, float projectionMode = 0.0f) {
  const std::unique_ptr<UnwarpEngine> engine =
      CreateUnwarpEngine(Frame(), projectionMode, false, {}, sampling, orientation, 0, view);
  cv::Mat out;
  if (engine->UnwarpFrame(Frame(), out) != UnwarpResult::Ok) return {};
  return out;
}

// The share of pixels that differ, and the largest difference of a byte.
struct Difference {
  double share = 1.0;
  double largest = 255.0;
};

Difference Compare(const cv::Mat& a, const cv::Mat& b) {
  if (a.empty() || a.size() != b.size()) return {};
  cv::Mat difference;
  cv::absdiff(a, b, difference);
  cv::Mat anyChannel;
  cv::transform(difference, anyChannel, cv::Matx13f(1.0f, 1.0f, 1.0f));
  return {static_cast<double>(cv::countNonZero(anyChannel)) / static_cast<double>(a.total()),
          cv::norm(difference, cv::NORM_INF)};
}

struct FullTurnCase {
  const char* name;
  StripOrientation turned;  // a full turn about some axis, with what the plain canvas has
  StripOrientation plain;
  Sampling sampling;
};

void PrintTo(const FullTurnCase& c, std::ostream* os) { *os << c.name; }

class FullTurnTest : public ::testing::TestWithParam<FullTurnCase> {};

// The road through the table (direction, canvas, strip, lens) lands where the strip's
// own table does: the same pixels but for the few whose coordinate lies on a pixel's
// edge (the strip's own angles accumulate in single precision), and the same blends
// but for a weight rounded the other way (a 64th of neighbours up to 215 apart).
TEST_P(FullTurnTest, WritesTheCanvasTheStripMakes) {
  const FullTurnCase& c = GetParam();
  const cv::Mat expected = Unwarped(c.sampling, c.plain);
  for (const CanvasReading reading : {CanvasReading::Video, CanvasReading::Photo}) {
    SCOPED_TRACE(reading == CanvasReading::Video ? "video" : "photo");
    EngineView sphere;
    sphere.reading = reading;
    const cv::Mat turned = Unwarped(c.sampling, c.turned, sphere);
    // A tilted photo is the whole 2:1 panorama, the canvas in rows 4 to 183 of it
    // (its horizon, row 90, on the panorama's row 94) and black around.
    const int top = reading == CanvasReading::Photo ? 4 : 0;
    ASSERT_EQ(turned.cols, 376);
    ASSERT_EQ(turned.rows, reading == CanvasReading::Photo ? 188 : 180);
    const Difference difference = Compare(turned.rowRange(top, top + 180), expected);
    EXPECT_LT(difference.share, 0.01);
    if (c.sampling == Sampling::Linear) {
      EXPECT_LE(difference.largest, 4.0);
    }
    EXPECT_EQ(cv::countNonZero(turned.rowRange(0, top).reshape(1)), 0);
    EXPECT_EQ(cv::countNonZero(turned.rowRange(top + 180, turned.rows).reshape(1)), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Turns, FullTurnTest,
    ::testing::Values(FullTurnCase{"Pitch", {.pitchDegrees = 360.0}, {}, Sampling::Nearest},
                      FullTurnCase{"Roll", {.rollDegrees = -360.0}, {}, Sampling::Nearest},
                      FullTurnCase{"PitchLinear", {.pitchDegrees = 360.0}, {}, Sampling::Linear},
                      // A quarter of the strip is 94 whole columns: the exact yaw is the plain one.
                      FullTurnCase{"RollWithYaw",
                                   {.yawDegrees = 90.0, .rollDegrees = 360.0},
                                   {.yawDegrees = 90.0},
                                   Sampling::Nearest},
                      FullTurnCase{"PitchUpsideDown",
                                   {.upsideDown = true, .pitchDegrees = 360.0},
                                   {.upsideDown = true},
                                   Sampling::Nearest},
                      FullTurnCase{"RollUpsideDownLinear",
                                   {.yawDegrees = -90.0, .upsideDown = true, .rollDegrees = 360.0},
                                   {.yawDegrees = -90.0, .upsideDown = true},
                                   Sampling::Linear}),
    testing::NameOfCase());

EngineView Flat(int width, int height, const Look& look, bool moves = false) {
  return {.kind = ViewChoice::Kind::Flat,
          .width = width,
          .height = height,
          .look = look,
          .moves = moves,
          .reading = CanvasReading::Video};
}

// A flat view looks into the sphere as the lens saw it: the strip's 60 rows, each as
// tall in angle as its 376 columns are wide, span 29 degrees either side of the
// horizon. A view straight ahead that stays within them is all picture, one straight
// up all black.
TEST(ViewTable, FlatViewSeesOnlyWhatTheStripSaw) {
  const cv::Mat ahead = Unwarped(Sampling::Nearest, {}, Flat(64, 32, {.fovDegrees = 50.0}));
  ASSERT_EQ(ahead.size(), cv::Size(64, 32));
  cv::Mat grey;
  cv::transform(ahead, grey, cv::Matx13f(1.0f, 1.0f, 1.0f));
  EXPECT_EQ(cv::countNonZero(grey), 64 * 32);

  const cv::Mat up =
      Unwarped(Sampling::Nearest, {.pitchDegrees = 90.0}, Flat(64, 32, {.fovDegrees = 50.0}));
  ASSERT_EQ(up.size(), cv::Size(64, 32));
  EXPECT_EQ(cv::countNonZero(up.reshape(1)), 0);
}

// The rows a fixed view writes are those with picture; looking half up, the top of a
// flat view sees above the strip and stays black.
TEST(ViewTable, WritesOnlyTheRowsWithPicture) {
  const std::unique_ptr<UnwarpEngine> engine =
      CreateUnwarpEngine(Frame(), 0.0f, false, {}, Sampling::Nearest, {.pitchDegrees = 35.0}, 0,
                         Flat(64, 48, {.fovDegrees = 60.0}));
  const cv::Rect placement = engine->placement();
  EXPECT_GT(placement.y, 0);
  EXPECT_EQ(placement.br().y, 48);
  cv::Mat out;
  ASSERT_EQ(engine->UnwarpFrame(Frame(), out), UnwarpResult::Ok);
  EXPECT_EQ(cv::countNonZero(out.rowRange(0, placement.y).reshape(1)), 0);
  EXPECT_GT(cv::countNonZero(out.row(placement.y).reshape(1)), 0);
}

// A moving view writes every row, and after each new look the very bytes of a view
// made for that look alone; widths that are no multiple of four included.
TEST(ViewTable, MovingViewIsTheFixedViewOfEachLook) {
  const Look first{
      .yawDegrees = -30.0, .pitchDegrees = 10.0, .rollDegrees = 5.0, .fovDegrees = 70.0};
  const Look second{
      .yawDegrees = 150.0, .pitchDegrees = -12.5, .rollDegrees = -40.0, .fovDegrees = 110.0};
  for (const Sampling sampling : {Sampling::Nearest, Sampling::Linear}) {
    SCOPED_TRACE(sampling == Sampling::Linear ? "linear" : "nearest");
    const std::unique_ptr<UnwarpEngine> moving = CreateUnwarpEngine(
        Frame(), 0.0f, false, {}, sampling, {.rollDegrees = 3.0}, 0, Flat(322, 182, first, true));
    EXPECT_EQ(moving->placement(), cv::Rect(0, 0, 322, 182));
    for (const Look& look : {second, first}) {
      moving->LookAt(look);
      cv::Mat out;
      ASSERT_EQ(moving->UnwarpFrame(Frame(), out), UnwarpResult::Ok);
      const cv::Mat fixed = Unwarped(sampling, {.rollDegrees = 3.0}, Flat(322, 182, look));
      ASSERT_EQ(out.size(), fixed.size());
      EXPECT_EQ(cv::norm(out, fixed, cv::NORM_INF), 0.0);
    }
  }
}

}  // namespace
}  // namespace vistorb
