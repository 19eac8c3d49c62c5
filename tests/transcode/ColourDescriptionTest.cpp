// SPDX-License-Identifier: GPL-3.0-or-later
// What an input's colour values mean, tags missing or not, and what the output states.
#include <gtest/gtest.h>

#include "picture/ColourDescription.h"

namespace vistorb {
namespace {

struct DescriptionCase {
  const char* name;
  int width;
  AVPixelFormat format;
  AVColorSpace matrix;
  AVColorRange range;
  AVColorPrimaries primaries;
  AVColorTransferCharacteristic transfer;
  ColourDescription expected;
  bool hdr;
};

constexpr auto kNoMatrix = AVCOL_SPC_UNSPECIFIED;
constexpr auto kNoRange = AVCOL_RANGE_UNSPECIFIED;
constexpr auto kNoPrimaries = AVCOL_PRI_UNSPECIFIED;
constexpr auto kNoTransfer = AVCOL_TRC_UNSPECIFIED;
constexpr ColourDescription kSd = {AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG, AVCOL_PRI_SMPTE170M,
                                   AVCOL_TRC_SMPTE170M};
constexpr ColourDescription kHd = {AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, AVCOL_PRI_BT709,
                                   AVCOL_TRC_BT709};

const DescriptionCase kDescriptions[] = {
    // Untagged: by width, 1280 the first HD one.
    {"UntaggedSd", 1279, AV_PIX_FMT_YUV420P, kNoMatrix, kNoRange, kNoPrimaries, kNoTransfer, kSd,
     false},
    {"UntaggedHd", 1280, AV_PIX_FMT_YUV420P, kNoMatrix, kNoRange, kNoPrimaries, kNoTransfer, kHd,
     false},
    // Tags win over the width.
    {"TaggedBt601AtHd",
     1920,
     AV_PIX_FMT_YUV420P,
     AVCOL_SPC_BT470BG,
     AVCOL_RANGE_MPEG,
     AVCOL_PRI_BT470BG,
     AVCOL_TRC_GAMMA28,
     {AVCOL_SPC_BT470BG, AVCOL_RANGE_MPEG, AVCOL_PRI_BT470BG, AVCOL_TRC_GAMMA28},
     false},
    {"TaggedBt709AtSd", 640, AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, AVCOL_PRI_BT709,
     AVCOL_TRC_BT709, kHd, false},
    // JPEG's formats are full-range BT.601, also at HD widths.
    {"JpegFormatAtHd",
     1920,
     AV_PIX_FMT_YUVJ420P,
     kNoMatrix,
     kNoRange,
     kNoPrimaries,
     kNoTransfer,
     {AVCOL_SPC_SMPTE170M, AVCOL_RANGE_JPEG, AVCOL_PRI_BT709, AVCOL_TRC_BT709},
     false},
    {"FullRangeFlag",
     320,
     AV_PIX_FMT_YUV420P,
     kNoMatrix,
     AVCOL_RANGE_JPEG,
     kNoPrimaries,
     kNoTransfer,
     {AVCOL_SPC_SMPTE170M, AVCOL_RANGE_JPEG, AVCOL_PRI_SMPTE170M, AVCOL_TRC_SMPTE170M},
     false},
    {"Hlg",
     1920,
     AV_PIX_FMT_YUV420P10LE,
     AVCOL_SPC_BT2020_NCL,
     AVCOL_RANGE_MPEG,
     AVCOL_PRI_BT2020,
     AVCOL_TRC_ARIB_STD_B67,
     {AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_MPEG, AVCOL_PRI_BT2020, AVCOL_TRC_ARIB_STD_B67},
     true},
    {"Pq",
     3840,
     AV_PIX_FMT_YUV420P10LE,
     AVCOL_SPC_BT2020_NCL,
     AVCOL_RANGE_MPEG,
     AVCOL_PRI_BT2020,
     AVCOL_TRC_SMPTE2084,
     {AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_MPEG, AVCOL_PRI_BT2020, AVCOL_TRC_SMPTE2084},
     true},
    // BT.2020's own SDR curve is no HDR.
    {"Bt2020Sdr",
     3840,
     AV_PIX_FMT_YUV420P10LE,
     AVCOL_SPC_BT2020_NCL,
     AVCOL_RANGE_MPEG,
     AVCOL_PRI_BT2020,
     AVCOL_TRC_BT2020_10,
     {AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_MPEG, AVCOL_PRI_BT2020, AVCOL_TRC_BT2020_10},
     false},
};

class ColourDescriptionTest : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(ColourDescriptionTest, ReadsTagsAndFillsTheMissingOnesAsPlayersDo) {
  const DescriptionCase& c = GetParam();
  const ColourDescription described =
      DescribeColours(c.width, c.format, c.matrix, c.range, c.primaries, c.transfer);
  EXPECT_EQ(described.matrix, c.expected.matrix);
  EXPECT_EQ(described.range, c.expected.range);
  EXPECT_EQ(described.primaries, c.expected.primaries);
  EXPECT_EQ(described.transfer, c.expected.transfer);
  EXPECT_EQ(described.IsHdr(), c.hdr);
}

INSTANTIATE_TEST_SUITE_P(Inputs, ColourDescriptionTest, ::testing::ValuesIn(kDescriptions),
                         [](const auto& param) { return std::string(param.param.name); });

// The output keeps primaries and transfer, is limited range, and states the matrix a
// player takes for an untagged picture of its size.
TEST(OutputColoursTest, KeepsTheColoursAndStatesTheMatrixOfItsSize) {
  const ColourDescription fullRangeSd = {AVCOL_SPC_BT470BG, AVCOL_RANGE_JPEG, AVCOL_PRI_BT470BG,
                                         AVCOL_TRC_GAMMA28};
  const struct {
    int canvasWidth;
    AVColorSpace matrix;
  } cases[] = {{1279, AVCOL_SPC_SMPTE170M}, {1280, AVCOL_SPC_BT709}, {6282, AVCOL_SPC_BT709}};
  for (const auto& c : cases) {
    const ColourDescription output = OutputColours(fullRangeSd, c.canvasWidth);
    EXPECT_EQ(output.matrix, c.matrix) << c.canvasWidth;
    EXPECT_EQ(output.range, AVCOL_RANGE_MPEG);
    EXPECT_EQ(output.primaries, AVCOL_PRI_BT470BG);
    EXPECT_EQ(output.transfer, AVCOL_TRC_GAMMA28);
  }
}

}  // namespace
}  // namespace vistorb
