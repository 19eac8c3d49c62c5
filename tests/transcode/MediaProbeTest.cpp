// SPDX-License-Identifier: GPL-3.0-or-later
// What planning learns of an input from one open: the stream a conversion converts,
// its size, duration and rate, why a file cannot be read, and whether it is a
// camera's video or photo at all.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "input/MediaProbe.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/TestClips.h"
#include "tests/transcode/CameraClip.h"
#include "tools/SampleClip.h"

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

// A text of several lines, as a README is: enough for FFmpeg's tty reader to take it
// for a terminal's screen.
std::string ReadmeText() {
  std::string text;
  for (int line = 0; line < 40; ++line)
    text +=
        "Holiday clips from the camera, card " + std::to_string(line) + ", copied as they are.\n";
  return text;
}

// Only the camera's files have a stream a conversion converts. FFmpeg reads the
// others too: text as a terminal's characters, subtitles, metadata, sound alone.
// Lists and playlists would have it read the clip they name (or a URL): their
// readers are refused before they read anything.
TEST(MediaProbeTest, OnlyACamerasVideoOrPhotoHasAStreamToConvert) {
  testing::ScratchDirectory folder;
  ASSERT_EQ(WriteSampleClip("clip.mp4", {}), "");
  ASSERT_EQ(WriteSampleClip("clip.ts", {}), "");
  SampleClipOptions photo;
  photo.frameCount = 1;
  photo.audio = false;
  photo.codec = SampleClipOptions::Codec::Mjpeg;
  ASSERT_EQ(WriteSampleClip("photo.jpg", photo), "");
  ASSERT_TRUE(testing::Remux("clip.mp4", "tone.m4a", {.keepStreamsOf = AVMEDIA_TYPE_AUDIO}));
  const struct Case {
    const char* path;
    std::string text;  // written first, unless empty
    bool videoOrPhoto;
    bool opens;
  } cases[] = {
      {"clip.mp4", "", true, true},
      {"clip.ts", "", true, true},
      {"photo.jpg", "", true, true},
      {"README.txt", ReadmeText(), false, true},
      {"chapters.txt", ";FFMETADATA1\ntitle=Holiday\n", false, true},
      {"subtitles.srt", "1\n00:00:00,000 --> 00:00:01,000\nHello\n", false, true},
      {"icon.xbm",
       "#define icon_width 8\n#define icon_height 2\n"
       "static unsigned char icon_bits[] = { 0xff, 0x00 };\n",
       false, true},
      {"tone.m4a", "", false, true},
      {"list.ffconcat", "ffconcat version 1.0\nfile clip.mp4\n", false, false},
      {"play.m3u8",
       "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nclip.ts\n"
       "#EXT-X-ENDLIST\n",
       false, false},
  };
  for (const Case& probeCase : cases) {
    SCOPED_TRACE(probeCase.path);
    if (!probeCase.text.empty()) std::ofstream(probeCase.path) << probeCase.text;
    const MediaProbe probe = ProbeMedia(probeCase.path);
    EXPECT_TRUE(probe.Readable());
    EXPECT_EQ(probe.opens, probeCase.opens);
    EXPECT_EQ(probe.VideoOrPhoto(), probeCase.videoOrPhoto);
  }
}

}  // namespace
}  // namespace vistorb
