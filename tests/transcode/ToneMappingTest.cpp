// SPDX-License-Identifier: GPL-3.0-or-later
// How bright HDR content is taken to reach, which the curve rolls off to: the
// picture's light facts first, then the stream's, then the transfer's own.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/mastering_display_metadata.h>
}

#include "common/FfmpegPtr.h"
#include "picture/ToneMapping.h"

namespace vistorb {
namespace {

struct PeakCase {
  const char* name;
  AVColorTransferCharacteristic transfer;
  unsigned maxContentLight;  // 0: the picture carries none
  int masteringPeak;         // cd/m2; 0: none
  double streamNits;
  double expected;
};

const PeakCase kPeaks[] = {
    {"HlgIsItsDisplay", AVCOL_TRC_ARIB_STD_B67, 4000, 4000, 4000, 1000},
    {"PqContentLightFirst", AVCOL_TRC_SMPTE2084, 600, 4000, 1500, 600},
    {"PqMasteringDisplayNext", AVCOL_TRC_SMPTE2084, 0, 4000, 1500, 4000},
    {"PqStreamsFactsNext", AVCOL_TRC_SMPTE2084, 0, 0, 1500, 1500},
    {"PqWithoutFacts", AVCOL_TRC_SMPTE2084, 0, 0, 0, 1000},
};

TEST(ToneMapping, TakesTheContentsPeakFromTheFirstFactThereIs) {
  for (const PeakCase& c : kPeaks) {
    SCOPED_TRACE(c.name);
    Frame picture(av_frame_alloc());
    ASSERT_TRUE(picture);
    if (c.maxContentLight > 0) {
      AVContentLightMetadata* level = av_content_light_metadata_create_side_data(picture.get());
      ASSERT_NE(level, nullptr);
      level->MaxCLL = c.maxContentLight;
    }
    if (c.masteringPeak > 0) {
      AVMasteringDisplayMetadata* display =
          av_mastering_display_metadata_create_side_data(picture.get());
      ASSERT_NE(display, nullptr);
      display->has_luminance = 1;
      display->max_luminance = {c.masteringPeak, 1};
    }
    ColourDescription colours{AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_MPEG, AVCOL_PRI_BT2020, c.transfer};
    EXPECT_EQ(ToneMapping::PeakNits(*picture, colours, c.streamNits), c.expected);
  }
}

}  // namespace
}  // namespace vistorb
