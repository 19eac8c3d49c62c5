// SPDX-License-Identifier: GPL-3.0-or-later
// The note before the work when an H.264 canvas is beyond what most devices decode:
// a line for the log in the core's words (vistorb-convert adds its options), once,
// never a message to acknowledge; none for a canvas that plays, nor for HEVC.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/ConvertVideo.h"
#include "settings/ConversionSettings.h"
#include "tests/support/RecordingEvents.h"
#include "tests/support/ScratchDirectory.h"
#include "tools/SampleClip.h"

namespace vistorb {
namespace {

struct NoteCase {
  const char* name;
  std::int32_t maxWidth;
  EncoderChoice::Codec codec;
  std::vector<std::string> notes;
};

TEST(LevelNote, TellsOfAnH264CanvasTooWideForMostDevices) {
  testing::ScratchDirectory scratch;
  // A lens of radius 653: the strip is 4102 wide, the Panorama canvas 4102 x 1068,
  // 17,219 macroblocks (level 5 at 30 pictures a second) but wider than 4096.
  SampleClipOptions clip;
  clip.width = 1306;
  clip.height = 1306;
  clip.frameCount = 2;
  clip.audio = false;
  const std::string input = scratch.Path("lens653.mp4");
  ASSERT_EQ(WriteSampleClip(input, clip), "");
  const SharedSettings settings(ConversionSettings{.projectionMode = PANORAMA_MODE_VALUE});

  const NoteCase cases[] = {
      {"H264AtFullWidth",
       0,
       EncoderChoice::Codec::H264,
       {"the output, 4102x1068, needs H.264 level 5; most phones, headsets and TVs decode at "
        "most 4096 wide."}},
      {"H264At4096", 4096, EncoderChoice::Codec::H264, {}},
      {"HevcAtFullWidth", 0, EncoderChoice::Codec::Hevc, {}},
  };
  for (const NoteCase& c : cases) {
    SCOPED_TRACE(c.name);
    TranscodeOptions options;
    options.unwarp.lens = {LensChoice::Kind::Given, cv::Rect(0, 0, 1306, 1306)};
    options.unwarp.maxWidth = c.maxWidth;
    options.encoder.codec = c.codec;
    options.encoder.preset = "ultrafast";
    testing::RecordingEvents events;
    const TranscodeEnd end =
        ConvertVideo(input, scratch.Path(std::string(c.name) + ".mp4"), events, settings, options);
    EXPECT_EQ(end.result, TranscodeResult::Succeeded);
    EXPECT_EQ(events.notes(), c.notes);
    EXPECT_TRUE(events.messages().empty());
  }
}

}  // namespace
}  // namespace vistorb
