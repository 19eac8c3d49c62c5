// SPDX-License-Identifier: GPL-3.0-or-later
// --start and --duration: 2 s taken from a 4 s clip hold the pictures of that span,
// the first of them the picture at the start, and as much sound, whether the sound
// is copied or encoded again; a start past the end is a usage error.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "tests/cli/RunConvert.h"
#include "tests/support/DecodeVideo.h"
#include "tests/support/MediaFile.h"
#include "tests/support/ScratchDirectory.h"
#include "tools/SampleClip.h"

namespace vistorb {
namespace {

using testing::Contains;
using testing::Convert;
using testing::ProgramResult;
using testing::RunProgram;
using testing::StreamRecord;

constexpr int kFramesPerSecond = 30;
// The sample's AAC frames: 1024 samples at 48 kHz.
constexpr double kAudioFrameSeconds = 1024.0 / 48000.0;

double MeanDifference(const cv::Mat& first, const cv::Mat& second) {
  if (first.empty() || first.size() != second.size()) return 255.0;
  return cv::norm(first, second, cv::NORM_L1) / static_cast<double>(first.total() * 3);
}

// From the first packet's presentation to the end of the last one's, as a player
// presents it: what an encoder puts before 0 (AAC's priming) is not heard.
struct TimeRange {
  double first = 0.0;
  double end = 0.0;
};
TimeRange Presentation(const StreamRecord& stream) {
  TimeRange range{1e9, -1e9};
  for (const auto& packet : stream.packets) {
    range.first = std::min(range.first, stream.Seconds(packet.pts));
    range.end = std::max(range.end, stream.Seconds(packet.pts + packet.duration));
  }
  range.first = std::max(range.first, 0.0);
  return range;
}

class ConvertTrimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SampleClipOptions clip;
    clip.framesPerSecond = kFramesPerSecond;
    clip.frameCount = 4 * kFramesPerSecond;
    ASSERT_EQ(WriteSampleClip("four.mp4", clip), "");
  }

  testing::ScratchDirectory scratch_;
};

TEST_F(ConvertTrimTest, TwoSecondsOfFourHoldThatSpan) {
  // PCM in a MOV file: the MP4 takes it only encoded again as AAC.
  const ProgramResult remuxed = RunProgram(
      "ffmpeg", {"-v", "error", "-i", "four.mp4", "-c:v", "copy", "-c:a", "pcm_s16le", "four.mov"});
  ASSERT_EQ(remuxed.exitStatus, 0) << remuxed.standardError;
  // Lossless, so that the picture at the start comes out as it does in the whole.
  ASSERT_EQ(Convert({"--crf", "0", "-o", "whole.mp4", "four.mp4"}).exitStatus, 0);
  const std::vector<cv::Mat> whole = testing::DecodeVideoAsBgr("whole.mp4");
  ASSERT_EQ(whole.size(), 4u * kFramesPerSecond);

  for (const char* input : {"four.mp4", "four.mov"}) {
    SCOPED_TRACE(input);
    std::filesystem::remove("two.mp4");
    const ProgramResult result =
        Convert({"--start", "1", "--duration", "0:02", "--crf", "0", "-o", "two.mp4", input});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const auto file = testing::ReadMediaFile("two.mp4");
    ASSERT_TRUE(file);
    const StreamRecord* video = file->First(AVMEDIA_TYPE_VIDEO);
    const StreamRecord* audio = file->First(AVMEDIA_TYPE_AUDIO);
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);

    EXPECT_EQ(video->packets.size(), 2u * kFramesPerSecond);
    // The progress counts the span's pictures, not those decoded before the start.
    EXPECT_TRUE(Contains(result.standardError, "progress: 100% (60/60 frames)\n"))
        << result.standardError;
    EXPECT_NEAR(Presentation(*video).first, 0.0, 1e-6);
    const std::vector<cv::Mat> pictures = testing::DecodeVideoAsBgr("two.mp4");
    ASSERT_FALSE(pictures.empty());
    // The picture at 1 s is the 31st; its neighbours differ by the turning marker.
    EXPECT_EQ(MeanDifference(pictures.front(), whole[kFramesPerSecond]), 0.0);
    EXPECT_GT(MeanDifference(pictures.front(), whole[kFramesPerSecond - 1]), 0.1);
    EXPECT_GT(MeanDifference(pictures.front(), whole[kFramesPerSecond + 1]), 0.1);

    // The sound spans the pictures' 2 s, to an audio frame at either end.
    const TimeRange sound = Presentation(*audio);
    EXPECT_NEAR(sound.first, 0.0, kAudioFrameSeconds);
    EXPECT_NEAR(sound.end, 2.0, kAudioFrameSeconds);
  }
}

// Without a start, the output begins as the whole conversion does.
TEST_F(ConvertTrimTest, DurationAloneKeepsTheBeginning) {
  ASSERT_EQ(Convert({"--duration", "1.5", "-o", "first.mp4", "four.mp4"}).exitStatus, 0);
  const auto file = testing::ReadMediaFile("first.mp4");
  ASSERT_TRUE(file);
  const StreamRecord* video = file->First(AVMEDIA_TYPE_VIDEO);
  const StreamRecord* audio = file->First(AVMEDIA_TYPE_AUDIO);
  ASSERT_NE(video, nullptr);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(video->packets.size(), 45u);
  EXPECT_NEAR(Presentation(*video).first, 0.0, 1e-6);
  EXPECT_NEAR(Presentation(*audio).first, 0.0, kAudioFrameSeconds);
  EXPECT_NEAR(Presentation(*audio).end, 1.5, kAudioFrameSeconds);
}

// The lens is looked for from the start on, so the preview shows the picture there.
TEST_F(ConvertTrimTest, PreviewShowsThePictureAtTheStart) {
  ASSERT_EQ(Convert({"--start", "2", "--preview", "look.png", "four.mp4"}).exitStatus, 0);
  const std::vector<cv::Mat> sheets = testing::DecodeVideoAsBgr("look.png");
  const std::vector<cv::Mat> input = testing::DecodeVideoAsBgr("four.mp4");
  ASSERT_EQ(sheets.size(), 1u);
  ASSERT_EQ(input.size(), 4u * kFramesPerSecond);
  const cv::Mat& picture = input.front();
  // The picture sits centred at the top of the sheet.
  const cv::Mat shown = sheets.front()(
      cv::Rect((sheets.front().cols - picture.cols) / 2, 0, picture.cols, picture.rows));
  const double atStart = MeanDifference(shown, input[2 * kFramesPerSecond]);
  for (const int other : {0, 2 * kFramesPerSecond - 1, 2 * kFramesPerSecond + 1}) {
    SCOPED_TRACE(other);
    EXPECT_LT(atStart, MeanDifference(shown, input[other]));
  }
}

TEST_F(ConvertTrimTest, StartPastTheEndIsAUsageErrorThatNamesTheDuration) {
  for (const char* start : {"4", "0:05", "1:00:00"}) {
    SCOPED_TRACE(start);
    const ProgramResult result = Convert({"--start", start, "four.mp4"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_TRUE(Contains(result.standardError, std::string("--start ") + start +
                                                   ": past the end of four.mp4, which lasts "
                                                   "4.00 s\n"))
        << result.standardError;
    EXPECT_FALSE(std::filesystem::exists("Vistorb.mp4"));
  }
}

}  // namespace
}  // namespace vistorb
