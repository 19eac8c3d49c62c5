// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>

#include "settings/ConversionSettings.h"
#include "tests/unwarp/TestFrames.h"
#include "unwarp/OutputLayout.h"
#include "unwarp/UnwarpEngine.h"

namespace vistorb {
namespace {

constexpr float kCylinder = 0.0f;
// PANORAMA_MODE_VALUE after a round trip through the configuration file.
constexpr float kPanoramaReadBack = 1.5714300f;

struct LayoutCase {
  const char* name;
  int lensSide;
  float projectionMode;
  bool compressWidth;
  std::int32_t outWidth;
  std::int32_t outHeight;
  cv::Rect placement;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

// One engine per lens side, shared by the cases: ConfigureOutput may run again.
UnwarpEngine& EngineForSide(int side) {
  static std::map<int, std::unique_ptr<UnwarpEngine>> engines;
  std::unique_ptr<UnwarpEngine>& engine = engines[side];
  if (!engine) {
    engine = std::make_unique<UnwarpEngine>();
    engine->Initialise(testing::LensFrame(side));
  }
  return *engine;
}

class OutputLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(OutputLayoutTest, SizesCanvasAndPlacesStrip) {
  const LayoutCase& c = GetParam();
  UnwarpEngine& engine = EngineForSide(c.lensSide);
  ASSERT_EQ(engine.lensSquare(), cv::Rect(0, 0, c.lensSide, c.lensSide));

  engine.ConfigureOutput(c.projectionMode, c.compressWidth);

  EXPECT_EQ(engine.outWidth(), c.outWidth);
  EXPECT_EQ(engine.outHeight(), c.outHeight);
  EXPECT_EQ(engine.placement(), c.placement);
  const OutputLayout layout = ComputeOutputLayout(engine.tableRows(), engine.tableCols(),
                                                  c.projectionMode, c.compressWidth);
  EXPECT_EQ(layout.outWidth, c.outWidth);
  EXPECT_EQ(layout.outHeight, c.outHeight);
  EXPECT_EQ(layout.placement, c.placement);
}

INSTANTIATE_TEST_SUITE_P(
    Sides, OutputLayoutTest,
    ::testing::Values(
        LayoutCase{"Side1080Cylinder", 1080, kCylinder, false, 3392, 1620, {0, 540, 3392, 540}},
        LayoutCase{
            "Side1080CylinderCompressed", 1080, kCylinder, true, 1696, 1620, {0, 540, 1696, 540}},
        LayoutCase{
            "Side1080Panorama", 1080, PANORAMA_MODE_VALUE, false, 3392, 882, {0, 0, 3392, 539}},
        LayoutCase{"Side1080PanoramaCompressed",
                   1080,
                   PANORAMA_MODE_VALUE,
                   true,
                   1696,
                   882,
                   {0, 0, 1696, 539}},
        LayoutCase{"Side1080PanoramaReadBack",
                   1080,
                   kPanoramaReadBack,
                   false,
                   3392,
                   882,
                   {0, 0, 3392, 539}},
        LayoutCase{"Side1080RatioTwo", 1080, 2.0f, false, 3392, 810, {0, 0, 3392, 540}},
        LayoutCase{"Side1078Cylinder", 1078, kCylinder, false, 3386, 1616, {0, 538, 3386, 538}},
        LayoutCase{
            "Side1078CylinderCompressed", 1078, kCylinder, true, 1692, 1616, {0, 538, 1692, 538}},
        LayoutCase{
            "Side1078Panorama", 1078, PANORAMA_MODE_VALUE, false, 3386, 882, {0, 0, 3386, 539}},
        LayoutCase{"Side1078PanoramaReadBack",
                   1078,
                   kPanoramaReadBack,
                   false,
                   3386,
                   880,
                   {0, 0, 3386, 537}},
        LayoutCase{"Side1920Cylinder", 1920, kCylinder, false, 6030, 2880, {0, 960, 6030, 960}},
        LayoutCase{
            "Side1920CylinderCompressed", 1920, kCylinder, true, 3014, 2880, {0, 960, 3014, 960}},
        LayoutCase{
            "Side1920Panorama", 1920, PANORAMA_MODE_VALUE, false, 6030, 1570, {0, 0, 6030, 959}},
        LayoutCase{
            "Side1000Panorama", 1000, PANORAMA_MODE_VALUE, false, 3140, 818, {0, 0, 3140, 499}},
        LayoutCase{"Side1000PanoramaCompressed",
                   1000,
                   PANORAMA_MODE_VALUE,
                   true,
                   1570,
                   818,
                   {0, 0, 1570, 499}},
        LayoutCase{"Side2Panorama", 2, PANORAMA_MODE_VALUE, false, 6, 0, {0, 0, 6, 0}},
        LayoutCase{"Side2Cylinder", 2, kCylinder, false, 6, 2, {0, 0, 6, 0}},
        LayoutCase{"Side2CylinderCompressed", 2, kCylinder, true, 2, 2, {0, 0, 2, 0}},
        // A ratio above the strip height leaves no filler: the strip fills the canvas.
        LayoutCase{"Side20RatioAboveStripHeight", 20, 12.5f, false, 62, 10, {0, 0, 62, 10}}),
    testing::NameOfCase());

// An edited configuration file may hold a ratio so small that the filler does not
// fit 32 bits; the height saturates (no such canvas can be allocated).
TEST(ComputeOutputLayout, TinyRatioSaturatesTheHeight) {
  const OutputLayout layout = ComputeOutputLayout(540, 3392, 1e-30f, false);
  EXPECT_EQ(layout.outHeight, 2147483646);
  EXPECT_EQ(layout.outWidth, 3392);
  EXPECT_EQ(layout.placement, cv::Rect(0, 0, 3392, 0));
}

struct StripCase {
  int lensSide;
  std::int32_t tableRows;
  std::int32_t tableCols;
};

TEST(UnwarpEngineInitialise, StripSizeFollowsTheLensSide) {
  const StripCase cases[] = {
      {1080, 540, 3392}, {1078, 539, 3386}, {1920, 960, 6031}, {1000, 500, 3141}, {2, 1, 6}};
  for (const StripCase& c : cases) {
    SCOPED_TRACE(c.lensSide);
    const UnwarpEngine& engine = EngineForSide(c.lensSide);
    EXPECT_EQ(engine.tableRows(), c.tableRows);
    EXPECT_EQ(engine.tableCols(), c.tableCols);
    EXPECT_EQ(engine.radius(), c.tableRows);
    EXPECT_EQ(engine.centreX(), c.tableRows);
    EXPECT_EQ(engine.centreY(), c.tableRows);
    EXPECT_EQ(engine.pixelStride(), 3);
    EXPECT_EQ(engine.rowStride(), 3 * c.lensSide);
    EXPECT_EQ(engine.maxOffset(), (c.lensSide - 1) * 3 + (c.lensSide - 1) * 3 * c.lensSide);
  }
}

TEST(UnwarpEngineInitialise, DarkFrameGivesAnEmptyEngineInBothLayouts) {
  const cv::Mat dark(1080, 1920, CV_8UC3, cv::Scalar(40, 40, 40));
  for (const float projectionMode : {kCylinder, PANORAMA_MODE_VALUE}) {
    for (const bool compressWidth : {false, true}) {
      const std::unique_ptr<UnwarpEngine> engine =
          CreateUnwarpEngine(dark, projectionMode, compressWidth);
      ASSERT_NE(engine, nullptr);
      EXPECT_EQ(engine->lensSquare(), cv::Rect(364, 205, 0, 0));
      EXPECT_EQ(engine->radius(), 0.0);
      EXPECT_EQ(engine->tableRows(), 0);
      EXPECT_EQ(engine->tableCols(), 0);
      EXPECT_EQ(engine->offsetTable(), nullptr);
      EXPECT_EQ(engine->outWidth(), 0);
      EXPECT_EQ(engine->outHeight(), 0);
    }
  }
}

TEST(CreateUnwarpEngine, EmptyFrameGivesNoEngine) {
  EXPECT_EQ(CreateUnwarpEngine(cv::Mat(), 0.0f, false), nullptr);
  EXPECT_EQ(CreateUnwarpEngine(cv::Mat(0, 0, CV_8UC3), 0.0f, false), nullptr);
}

TEST(CreateUnwarpEngine, InitialisesAndConfigures) {
  const std::unique_ptr<UnwarpEngine> engine =
      CreateUnwarpEngine(testing::PatternedFrame(1920, 1080), PANORAMA_MODE_VALUE, true);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->lensSquare(), cv::Rect(420, 0, 1080, 1080));
  EXPECT_EQ(engine->rowStride(), 5760);
  EXPECT_EQ(engine->outWidth(), 1696);
  EXPECT_EQ(engine->outHeight(), 882);
  EXPECT_EQ(engine->placement(), cv::Rect(0, 0, 1696, 539));
}

}  // namespace
}  // namespace vistorb
