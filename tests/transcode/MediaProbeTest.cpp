// SPDX-License-Identifier: GPL-3.0-or-later
// What planning learns of an input from one open: the stream a conversion converts,
// its size, duration and rate, and why a file cannot be read.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "tests/support/ScratchDirectory.h"
#include "tests/transcode/CameraClip.h"
#include "transcode/MediaProbe.h"

namespace vistorb {
namespace {

using testing::CameraClip;
using testing::CameraVideo;

TEST(MediaProbeTest, FindsTheStreamAConversionConverts) {
  testing::ScratchDirectory folder;
  CameraVideo large;
  large.width = 320;
  large.height = 240;
  CameraVideo small;
  CameraVideo cover;
  cover.coverArt = true;
  CameraClip clip;
  clip.videos = {large, small, cover};
  // The last video that is no cover art, as the conversion chooses.
  ASSERT_EQ(testing::WriteCameraClip("three.mp4", clip), "");

  const MediaProbe probe = ProbeMedia("three.mp4");
  EXPECT_TRUE(probe.Readable());
  EXPECT_TRUE(probe.opens);
  EXPECT_EQ(probe.videoStreamIndex, 1);
  EXPECT_EQ(probe.width, 160);
  EXPECT_EQ(probe.height, 120);
  EXPECT_EQ(probe.frameRate.num, 10);
  EXPECT_EQ(probe.frameRate.den, 1);
  EXPECT_NEAR(probe.durationSeconds, 0.6, 0.05);
}

TEST(MediaProbeTest, TellsWhatCannotBeReadFromWhatIsNoVideo) {
  testing::ScratchDirectory folder;
  std::ofstream("notes.txt") << "not a video\n";
  const struct Case {
    const char* path;
    const char* unreadableReason;
    bool opens;
  } cases[] = {
      {"missing.mp4", "No such file or directory", false},
      {"notes.txt", "", false},
  };
  for (const Case& probeCase : cases) {
    SCOPED_TRACE(probeCase.path);
    const MediaProbe probe = ProbeMedia(probeCase.path);
    EXPECT_EQ(probe.unreadableReason, probeCase.unreadableReason);
    EXPECT_EQ(probe.opens, probeCase.opens);
    EXPECT_FALSE(probe.HasVideo());
  }
}

}  // namespace
}  // namespace vistorb
