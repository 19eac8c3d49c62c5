// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <opencv2/core.hpp>
#include <ostream>
#include <utility>

#include "common/FfmpegPtr.h"
#include "picture/YuvConversion.h"

namespace vistorb {
namespace {

struct LayoutCase {
  const char* name;
  int width;
  int height;
  int placementTop;
  int placementRows;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

Frame MakeFrame(int width, int height) {
  Frame frame(av_frame_alloc());
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = width;
  frame->height = height;
  if (av_frame_get_buffer(frame.get(), 32) < 0) return nullptr;
  return frame;
}

// Noise in the placement rows, black around them: the engine's canvas.
cv::Mat Canvas(const LayoutCase& c, int seed) {
  cv::Mat canvas = cv::Mat::zeros(c.height, c.width, CV_8UC3);
  cv::RNG random(static_cast<std::uint64_t>(seed));
  if (c.placementRows == 0) return canvas;
  random.fill(canvas.rowRange(c.placementTop, c.placementTop + c.placementRows), cv::RNG::UNIFORM,
              0, 256);
  return canvas;
}

// Every byte of the three planes that belongs to the picture.
bool SamePlanes(const AVFrame& a, const AVFrame& b) {
  for (int plane = 0; plane < 3; ++plane) {
    const int rows = plane == 0 ? a.height : (a.height + 1) / 2;
    const int bytes = plane == 0 ? a.width : (a.width + 1) / 2;
    for (int row = 0; row < rows; ++row) {
      if (std::memcmp(a.data[plane] + row * a.linesize[plane],
                      b.data[plane] + row * b.linesize[plane],
                      static_cast<std::size_t>(bytes)) != 0) {
        ADD_FAILURE() << "plane " << plane << ", row " << row;
        return false;
      }
    }
  }
  return true;
}

class YuvConversionTest : public ::testing::TestWithParam<LayoutCase> {};

// Picture after picture into one frame whose bands were filled once, against a
// conversion of the whole canvas each time; the placement rows as one picture and
// cut into bands, in both matrices.
TEST_P(YuvConversionTest, PlacementRowsGiveTheWholeCanvasConversion) {
  const LayoutCase& c = GetParam();
  for (const auto& [bands, matrix] :
       {std::pair{1, AVCOL_SPC_SMPTE170M}, std::pair{2, AVCOL_SPC_BT709},
        std::pair{5, AVCOL_SPC_SMPTE170M}, std::pair{16, AVCOL_SPC_BT709}}) {
    SCOPED_TRACE(::testing::Message() << "at most " << bands << " bands, matrix " << matrix);
    YuvConversion conversion;
    ASSERT_TRUE(conversion.Make(c.width, c.height, c.placementTop, c.placementRows, matrix, bands));
    EXPECT_LE(conversion.bandCount(), bands);
    EXPECT_LE(conversion.liveTop(), c.placementTop);
    EXPECT_GE(conversion.liveTop() + conversion.liveRows(), c.placementTop + c.placementRows);
    const Frame whole = MakeFrame(c.width, c.height);
    const Frame banded = MakeFrame(c.width, c.height);
    ASSERT_TRUE(whole && banded);
    ASSERT_TRUE(conversion.FillBands(*banded));
    for (int picture = 0; picture < 3; ++picture) {
      const cv::Mat canvas = Canvas(c, picture + 1);
      conversion.ConvertWhole(canvas.data, static_cast<int>(canvas.step[0]), *whole);
      conversion.ConvertPlacement(canvas.data, static_cast<int>(canvas.step[0]), *banded);
      EXPECT_TRUE(SamePlanes(*whole, *banded)) << "picture " << picture;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, YuvConversionTest,
                         ::testing::Values(LayoutCase{"Cylinder", 3392, 1620, 540, 540},
                                           LayoutCase{"CylinderCompressed", 1696, 1620, 540, 540},
                                           LayoutCase{"CylinderOddStrip", 3386, 1616, 538, 538},
                                           LayoutCase{"Panorama", 3392, 882, 0, 539},
                                           LayoutCase{"Panorama4K", 6784, 1764, 0, 1762},
                                           LayoutCase{"PanoramaShort", 1696, 880, 0, 537},
                                           LayoutCase{"SmallCylinder", 376, 180, 60, 60},
                                           LayoutCase{"OddWidth", 375, 180, 60, 60},
                                           LayoutCase{"NoBands", 376, 60, 0, 60},
                                           LayoutCase{"NoPlacement", 6, 2, 0, 0}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(YuvConversion, RefusesPlacementsOutsideThePicture) {
  YuvConversion conversion;
  EXPECT_FALSE(conversion.Make(0, 10, 0, 0));
  EXPECT_FALSE(conversion.Make(10, 10, 8, 4));
  EXPECT_FALSE(conversion.Make(10, 10, -1, 4));
  Frame frame = MakeFrame(8, 8);
  EXPECT_FALSE(conversion.FillBands(*frame));
}

}  // namespace
}  // namespace vistorb
