// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <ostream>

#include "settings/ConversionSettings.h"
#include "tests/unwarp/TestFrames.h"
#include "unwarp/UnwarpEngine.h"

namespace vistorb {
namespace {

using testing::PatternedFrame;

// The unwrap done step by step as plainly as possible: packed working copy,
// lens view, gather, bilinear fit, composition on a black canvas, copy out.
cv::Mat ReferenceUnwarp(const UnwarpEngine& engine, const cv::Mat& frame) {
  const cv::Mat working = frame.clone();
  const cv::Mat lens = working(engine.lensSquare());
  cv::Mat strip = cv::Mat::zeros(engine.tableRows(), engine.tableCols(), CV_8UC3);
  const std::size_t count = static_cast<std::size_t>(engine.tableRows()) * engine.tableCols();
  for (std::size_t i = 0; i < count; ++i) {
    std::memcpy(strip.data + 3 * i, lens.data + engine.offsetTable()[i], 3);
  }
  cv::Mat fitted = cv::Mat::zeros(engine.placement().height, engine.outWidth(), CV_8UC3);
  cv::resize(strip, fitted, fitted.size(), 0, 0, cv::INTER_LINEAR);
  cv::Mat canvas = cv::Mat::zeros(engine.outHeight(), engine.outWidth(), CV_8UC3);
  fitted.copyTo(canvas(engine.placement()));
  cv::Mat out;
  canvas.copyTo(out);
  return out;
}

bool SameImage(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

bool AllBlack(const cv::Mat& image) { return cv::countNonZero(image.reshape(1)) == 0; }

struct FrameCase {
  const char* name;
  cv::Mat frame;
  float projectionMode;
  bool compressWidth;
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

// A frame whose rows are not packed: a view into a wider image.
cv::Mat UnpackedFrame(int cols, int rows) {
  const cv::Mat wide = PatternedFrame(cols + 13, rows);
  return wide(cv::Rect(5, 0, cols, rows));
}

class UnwarpFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(UnwarpFrameTest, MatchesTheStepByStepUnwrap) {
  const FrameCase& c = GetParam();
  const std::unique_ptr<UnwarpEngine> engine =
      CreateUnwarpEngine(c.frame, c.projectionMode, c.compressWidth);
  ASSERT_NE(engine, nullptr);
  const cv::Mat expected = ReferenceUnwarp(*engine, c.frame);

  cv::Mat out;
  ASSERT_EQ(engine->UnwarpFrame(c.frame, out), UnwarpResult::Ok);
  EXPECT_TRUE(SameImage(out, expected));
  EXPECT_EQ(out.cols, engine->outWidth());
  EXPECT_EQ(out.rows, engine->outHeight());
}

TEST_P(UnwarpFrameTest, NextResultIgnoresChangesToOut) {
  const FrameCase& c = GetParam();
  const std::unique_ptr<UnwarpEngine> engine =
      CreateUnwarpEngine(c.frame, c.projectionMode, c.compressWidth);
  cv::Mat first;
  ASSERT_EQ(engine->UnwarpFrame(c.frame, first), UnwarpResult::Ok);
  const cv::Mat kept = first.clone();
  first.setTo(cv::Scalar(7, 8, 9));

  ASSERT_EQ(engine->UnwarpFrame(c.frame, first), UnwarpResult::Ok);
  EXPECT_TRUE(SameImage(first, kept));
  cv::Mat fresh;
  ASSERT_EQ(engine->UnwarpFrame(c.frame, fresh), UnwarpResult::Ok);
  EXPECT_TRUE(SameImage(fresh, kept));
  EXPECT_NE(fresh.data, first.data);
}

// The pipeline releases out after each frame; the engine may hand that memory out
// again, and must then rewrite all of it.
TEST_P(UnwarpFrameTest, ReleasedOutIsRewrittenWhole) {
  const FrameCase& c = GetParam();
  const std::unique_ptr<UnwarpEngine> engine =
      CreateUnwarpEngine(c.frame, c.projectionMode, c.compressWidth);
  const cv::Mat expected = ReferenceUnwarp(*engine, c.frame);
  for (int frameNumber = 0; frameNumber < 3; ++frameNumber) {
    cv::Mat out;
    ASSERT_EQ(engine->UnwarpFrame(c.frame, out), UnwarpResult::Ok);
    EXPECT_TRUE(SameImage(out, expected)) << "frame " << frameNumber;
    out.setTo(cv::Scalar(200, 100, 50));
  }
}

// The placement rows alone are the canvas's, also when the two calls take turns,
// and a view of the caller's own canvas is written in place.
TEST_P(UnwarpFrameTest, PlacementIsTheCanvasPlacementRows) {
  const FrameCase& c = GetParam();
  const std::unique_ptr<UnwarpEngine> engine =
      CreateUnwarpEngine(c.frame, c.projectionMode, c.compressWidth);
  const cv::Mat expected = ReferenceUnwarp(*engine, c.frame);
  cv::Mat placed;
  cv::Mat canvas;
  for (int frameNumber = 0; frameNumber < 2; ++frameNumber) {
    ASSERT_EQ(engine->UnwarpPlacement(c.frame, placed), UnwarpResult::Ok);
    EXPECT_TRUE(SameImage(placed, expected(engine->placement()))) << "frame " << frameNumber;
    ASSERT_EQ(engine->UnwarpFrame(c.frame, canvas), UnwarpResult::Ok);
    EXPECT_TRUE(SameImage(canvas, expected)) << "frame " << frameNumber;
  }
  cv::Mat own = cv::Mat::zeros(engine->outHeight(), engine->outWidth(), CV_8UC3);
  cv::Mat view = own(engine->placement());
  const std::uint8_t* const rows = view.data;
  ASSERT_EQ(engine->UnwarpPlacement(c.frame, view), UnwarpResult::Ok);
  EXPECT_EQ(view.data, rows);
  EXPECT_TRUE(SameImage(own, expected));
}

TEST_P(UnwarpFrameTest, BlackFrameGivesBlackOut) {
  const FrameCase& c = GetParam();
  const std::unique_ptr<UnwarpEngine> engine =
      CreateUnwarpEngine(c.frame, c.projectionMode, c.compressWidth);
  cv::Mat out;
  ASSERT_EQ(engine->UnwarpFrame(c.frame, out), UnwarpResult::Ok);
  const cv::Mat black = cv::Mat::zeros(c.frame.size(), CV_8UC3);
  ASSERT_EQ(engine->UnwarpFrame(black, out), UnwarpResult::Ok);
  EXPECT_EQ(out.size(), cv::Size(engine->outWidth(), engine->outHeight()));
  EXPECT_TRUE(AllBlack(out));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, UnwarpFrameTest,
    ::testing::Values(
        // 200 x 120: lens square (40, 0, 120, 120), strip 376 x 60.
        FrameCase{"CylinderFullWidth", PatternedFrame(200, 120), 0.0f, false},
        FrameCase{"CylinderCompressed", PatternedFrame(200, 120), 0.0f, true},
        FrameCase{"PanoramaFullWidth", PatternedFrame(200, 120), PANORAMA_MODE_VALUE, false},
        FrameCase{"PanoramaCompressed", PatternedFrame(200, 120), PANORAMA_MODE_VALUE, true},
        FrameCase{"PanoramaRatioTwo", PatternedFrame(200, 120), 2.0f, false},
        // Odd strip height: the Cylinder strip is resized by one row.
        FrameCase{"CylinderOddRadius", PatternedFrame(150, 118), 0.0f, false},
        // The lens square ends at the frame's last byte.
        FrameCase{"LensFillsFrame", PatternedFrame(120, 120), 0.0f, false},
        FrameCase{"LensFillsFramePanorama", PatternedFrame(120, 120), PANORAMA_MODE_VALUE, true},
        FrameCase{"UnpackedRows", UnpackedFrame(200, 120), 0.0f, false},
        FrameCase{"UnpackedRowsPanorama", UnpackedFrame(200, 120), PANORAMA_MODE_VALUE, true},
        FrameCase{"Radius540Cylinder", PatternedFrame(1920, 1080), 0.0f, false},
        FrameCase{"Radius540PanoramaCompressed", PatternedFrame(1920, 1080), PANORAMA_MODE_VALUE,
                  true}),
    testing::NameOfCase());

TEST(UnwarpFrame, Radius540CylinderKeepsTheStripBetweenBlackBands) {
  const cv::Mat frame = PatternedFrame(1920, 1080);
  const std::unique_ptr<UnwarpEngine> engine = CreateUnwarpEngine(frame, 0.0f, false);
  cv::Mat out;
  ASSERT_EQ(engine->UnwarpFrame(frame, out), UnwarpResult::Ok);
  ASSERT_EQ(out.size(), cv::Size(3392, 1620));
  EXPECT_TRUE(AllBlack(out.rowRange(0, 540)));
  EXPECT_TRUE(AllBlack(out.rowRange(1080, 1620)));

  const cv::Mat lens = frame(engine->lensSquare());
  const cv::Vec3b centre = lens.at<cv::Vec3b>(540, 540);
  for (int column = 0; column < out.cols; ++column) {
    ASSERT_EQ(out.at<cv::Vec3b>(540, column), centre) << column;
  }
  // The bottom row is the ring one pixel inside the rim: column 0 looks right.
  EXPECT_EQ(out.at<cv::Vec3b>(1079, 0), lens.at<cv::Vec3b>(540, 1079));
}

TEST(UnwarpFrame, Radius540PanoramaCompressedLeavesTheBottomBlack) {
  const cv::Mat frame = PatternedFrame(1920, 1080);
  const std::unique_ptr<UnwarpEngine> engine = CreateUnwarpEngine(frame, PANORAMA_MODE_VALUE, true);
  cv::Mat out;
  ASSERT_EQ(engine->UnwarpFrame(frame, out), UnwarpResult::Ok);
  ASSERT_EQ(out.size(), cv::Size(1696, 882));
  EXPECT_FALSE(AllBlack(out.row(538)));
  EXPECT_TRUE(AllBlack(out.rowRange(539, 882)));
}

TEST(UnwarpFrame, OutSharingTheFrameGetsMemoryOfItsOwn) {
  const cv::Mat frame = PatternedFrame(200, 120);
  const std::unique_ptr<UnwarpEngine> engine = CreateUnwarpEngine(frame, 0.0f, false);
  const cv::Mat original = frame.clone();
  cv::Mat out = frame;
  ASSERT_EQ(engine->UnwarpFrame(frame, out), UnwarpResult::Ok);
  EXPECT_TRUE(SameImage(out, ReferenceUnwarp(*engine, original)));
  EXPECT_TRUE(SameImage(frame, original));
}

TEST(UnwarpFrame, EngineWithoutLensRefusesFrames) {
  const cv::Mat dark = cv::Mat::zeros(1080, 1920, CV_8UC3);
  for (const float projectionMode : {0.0f, PANORAMA_MODE_VALUE}) {
    const std::unique_ptr<UnwarpEngine> engine = CreateUnwarpEngine(dark, projectionMode, false);
    ASSERT_NE(engine, nullptr);
    cv::Mat out(4, 4, CV_8UC3, cv::Scalar(1, 2, 3));
    EXPECT_EQ(engine->UnwarpFrame(dark, out), UnwarpResult::NoLens);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(engine->UnwarpFrame(PatternedFrame(1920, 1080), out), UnwarpResult::NoLens);
  }
}

TEST(UnwarpFrame, UnconfiguredEngineRefusesFrames) {
  const cv::Mat frame = PatternedFrame(200, 120);
  UnwarpEngine engine;
  cv::Mat out;
  EXPECT_EQ(engine.UnwarpFrame(frame, out), UnwarpResult::NoLens);
  engine.Initialise(frame);
  EXPECT_EQ(engine.UnwarpFrame(frame, out), UnwarpResult::NoLens);
  engine.ConfigureOutput(0.0f, false);
  EXPECT_EQ(engine.UnwarpFrame(frame, out), UnwarpResult::Ok);
}

// Radius 1: a canvas of height 0 has nothing to show; a Cylinder canvas of two
// rows has a placement of height 0 and stays black.
TEST(UnwarpFrame, TinyLensGivesNoStripRows) {
  const cv::Mat frame = PatternedFrame(2, 2);
  cv::Mat out;
  const std::unique_ptr<UnwarpEngine> panorama =
      CreateUnwarpEngine(frame, PANORAMA_MODE_VALUE, false);
  EXPECT_EQ(panorama->UnwarpFrame(frame, out), UnwarpResult::NoLens);
  const std::unique_ptr<UnwarpEngine> cylinder = CreateUnwarpEngine(frame, 0.0f, false);
  ASSERT_EQ(cylinder->UnwarpFrame(frame, out), UnwarpResult::Ok);
  EXPECT_EQ(out.size(), cv::Size(6, 2));
  EXPECT_TRUE(AllBlack(out));
}

struct MismatchCase {
  const char* name;
  cv::Mat frame;
};

void PrintTo(const MismatchCase& c, std::ostream* os) { *os << c.name; }

class FrameMismatchTest : public ::testing::TestWithParam<MismatchCase> {};

TEST_P(FrameMismatchTest, IsRefusedAndLeavesOutEmpty) {
  const std::unique_ptr<UnwarpEngine> engine =
      CreateUnwarpEngine(PatternedFrame(200, 120), 0.0f, false);
  cv::Mat out(3, 3, CV_8UC3, cv::Scalar(1, 2, 3));
  EXPECT_EQ(engine->UnwarpFrame(GetParam().frame, out), UnwarpResult::FrameSizeMismatch);
  EXPECT_TRUE(out.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FrameMismatchTest,
    ::testing::Values(MismatchCase{"Wider", PatternedFrame(201, 120)},
                      MismatchCase{"Narrower", PatternedFrame(160, 120)},
                      MismatchCase{"Taller", PatternedFrame(200, 121)},
                      MismatchCase{"Shorter", PatternedFrame(200, 119)},
                      MismatchCase{"FourChannels", cv::Mat(120, 200, CV_8UC4, cv::Scalar::all(90))},
                      MismatchCase{"Grey", cv::Mat(120, 200, CV_8UC1, cv::Scalar(90))},
                      MismatchCase{"SixteenBit", cv::Mat(120, 200, CV_16UC3, cv::Scalar::all(90))},
                      MismatchCase{"Empty", cv::Mat()}),
    testing::NameOfCase());

}  // namespace
}  // namespace vistorb
