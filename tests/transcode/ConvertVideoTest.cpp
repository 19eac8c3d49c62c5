// SPDX-License-Identifier: GPL-3.0-or-later
// Whole conversions of generated camera clips: what the output holds, the counters,
// and what the window is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "conversion/ConvertVideo.h"
#include "input/FrameCountEstimate.h"
#include "tests/support/DecodeVideo.h"
#include "tests/support/MediaFile.h"
#include "tests/support/RecordingEvents.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/TestClips.h"
#include "tools/SampleClip.h"

namespace vistorb {
namespace {

using testing::FieldRole;

using testing::MediaFile;
using testing::ReadMediaFile;
using testing::RecordingEvents;
using testing::ScratchDirectory;
using testing::StreamRecord;

std::vector<double> PresentationSeconds(const StreamRecord& stream) {
  std::vector<double> seconds;
  for (const auto& packet : stream.packets) seconds.push_back(stream.Seconds(packet.pts));
  std::sort(seconds.begin(), seconds.end());
  return seconds;
}

struct ClipCase {
  const char* name;
  const char* inputName;
  SampleClipOptions clip;
  ConversionSettings settings;
  bool audioFirst = false;  // the audio stream before the video stream
};

class ConvertVideoTest : public ::testing::TestWithParam<ClipCase> {
 protected:
  void SetUp() override {
    input_ = scratch_.Path(GetParam().inputName);
    if (GetParam().audioFirst) {
      const std::string sample = scratch_.Path("sample.mp4");
      ASSERT_EQ(WriteSampleClip(sample, GetParam().clip), "");
      ASSERT_TRUE(testing::Remux(sample, input_, {.reverseStreamOrder = true}));
    } else {
      ASSERT_EQ(WriteSampleClip(input_, GetParam().clip), "");
    }
    auto read = ReadMediaFile(input_);
    ASSERT_TRUE(read);
    in_ = *read;
    inVideo_ = in_.First(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(inVideo_, nullptr);
    output_ = scratch_.Path("temp.mp4");
    settings_.Set(GetParam().settings);
    result_ = ConvertVideo(input_, output_, window_, settings_).result;
  }

  ScratchDirectory scratch_;
  std::string input_;
  std::string output_;
  MediaFile in_;
  const StreamRecord* inVideo_ = nullptr;
  RecordingEvents window_;
  SharedSettings settings_;
  TranscodeResult result_ = TranscodeResult::Failed;
};

TEST_P(ConvertVideoTest, SucceedsWithoutMessages) {
  EXPECT_EQ(result_, TranscodeResult::Succeeded);
  EXPECT_TRUE(window_.messages().empty());
}

TEST_P(ConvertVideoTest, VideoIsH264OfTheEngineSizeWithEveryPicture) {
  auto out = ReadMediaFile(output_);
  ASSERT_TRUE(out);
  // Output stream i is made for input stream i.
  ASSERT_EQ(out->streams.size(), in_.streams.size());
  for (std::size_t index = 0; index < in_.streams.size(); ++index) {
    EXPECT_EQ(out->streams[index].type, in_.streams[index].type) << index;
  }
  const StreamRecord* video = out->First(AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->codec, AV_CODEC_ID_H264);
  EXPECT_GT(video->width, 0);
  EXPECT_GT(video->height, 0);
  EXPECT_EQ(std::to_string(video->width), window_.field(FieldRole::OutputWidth));
  EXPECT_EQ(std::to_string(video->height), window_.field(FieldRole::OutputHeight));
  EXPECT_EQ(testing::DecodeVideoAsBgr(output_).size(), testing::DecodeVideoAsBgr(input_).size());
  EXPECT_EQ(video->packets.size(), inVideo_->packets.size());
}

// The pictures keep their own presentation times, so they stay in order and in step
// with the audio.
TEST_P(ConvertVideoTest, VideoTimestampsAreThePictures) {
  auto out = ReadMediaFile(output_);
  ASSERT_TRUE(out);
  ASSERT_NE(out->First(AVMEDIA_TYPE_VIDEO), nullptr);
  const StreamRecord& video = *out->First(AVMEDIA_TYPE_VIDEO);
  for (std::size_t index = 1; index < video.packets.size(); ++index) {
    EXPECT_GT(video.packets[index].dts, video.packets[index - 1].dts) << index;
  }
  const auto outSeconds = PresentationSeconds(video);
  const auto inSeconds = PresentationSeconds(*inVideo_);
  ASSERT_EQ(outSeconds.size(), inSeconds.size());
  for (std::size_t index = 0; index < outSeconds.size(); ++index) {
    EXPECT_NEAR(outSeconds[index], inSeconds[index], 0.001) << index;
    if (index > 0) {
      EXPECT_GT(outSeconds[index], outSeconds[index - 1]) << index;
    }
  }
}

TEST_P(ConvertVideoTest, AudioPacketsAreCopiedUnchanged) {
  auto out = ReadMediaFile(output_);
  ASSERT_TRUE(out);
  const StreamRecord* inAudio = in_.First(AVMEDIA_TYPE_AUDIO);
  const StreamRecord* outAudio = out->First(AVMEDIA_TYPE_AUDIO);
  if (!inAudio) {
    EXPECT_EQ(outAudio, nullptr);
    return;
  }
  ASSERT_NE(outAudio, nullptr);
  EXPECT_EQ(outAudio->codec, inAudio->codec);
  ASSERT_EQ(outAudio->packets.size(), inAudio->packets.size());
  for (std::size_t index = 0; index < inAudio->packets.size(); ++index) {
    EXPECT_EQ(outAudio->packets[index].payload, inAudio->packets[index].payload) << index;
    EXPECT_NEAR(outAudio->Seconds(outAudio->packets[index].pts),
                inAudio->Seconds(inAudio->packets[index].pts), 0.001)
        << index;
  }
}

TEST_P(ConvertVideoTest, CountersEndAtPacketsAndEstimate) {
  EXPECT_EQ(window_.framesProcessed.load(), static_cast<std::int32_t>(inVideo_->packets.size()));
  EXPECT_EQ(window_.expectedFrameCount.load(),
            EstimateFrameCount(inVideo_->baseFrameRate, in_.durationMicroseconds));
}

TEST_P(ConvertVideoTest, WindowShowsInputAndOutputAttributes) {
  EXPECT_EQ(window_.field(FieldRole::InputWidth), std::to_string(GetParam().clip.width));
  EXPECT_EQ(window_.field(FieldRole::InputHeight), std::to_string(GetParam().clip.height));
  EXPECT_EQ(window_.field(FieldRole::OutputPath), GetParam().settings.outputPath);
}

SampleClipOptions Clip(int frameCount, bool audio) {
  SampleClipOptions clip;
  clip.width = 320;
  clip.height = 240;
  clip.lensRadius = 100;
  clip.frameCount = frameCount;
  clip.framesPerSecond = 15;
  clip.audio = audio;
  return clip;
}

ConversionSettings Settings(float projectionMode, bool compressWidth) {
  return ConversionSettings{projectionMode, compressWidth, "Panorama out.mp4"};
}

const ClipCase kClips[] = {
    {"CylinderWithAudio", "in.mp4", Clip(12, true), Settings(0.0f, false)},
    {"PanoramaCompressedNoAudio", "in.mp4", Clip(10, false), Settings(PANORAMA_MODE_VALUE, true)},
    {"MatroskaInput", "in.mkv", Clip(10, true), Settings(0.0f, true)},
    {"OnePicture", "in.mp4", Clip(1, true), Settings(0.0f, false)},
    {"AudioFirst", "in.mkv", Clip(10, true), Settings(0.0f, false), true},
};

INSTANTIATE_TEST_SUITE_P(Clips, ConvertVideoTest, ::testing::ValuesIn(kClips),
                         [](const auto& param) { return std::string(param.param.name); });

// Reordered pictures: the decoder gives the last ones (for a single picture, the only
// one) only when drained, and the output keeps every picture at its own time.
class ConvertVideoReordered : public ::testing::TestWithParam<int> {};

TEST_P(ConvertVideoReordered, EveryPictureReachesTheOutputInOrder) {
  ScratchDirectory folder;
  testing::FlatDiscClip clip;
  clip.frameCount = GetParam();
  clip.maxBFrames = 2;
  ASSERT_TRUE(testing::WriteFlatDiscClip(folder.Path("in.mp4"), clip));
  auto in = ReadMediaFile(folder.Path("in.mp4"));
  ASSERT_TRUE(in);
  ASSERT_NE(in->First(AVMEDIA_TYPE_VIDEO), nullptr);
  RecordingEvents window;
  SharedSettings settings;

  EXPECT_EQ(ConvertVideo(folder.Path("in.mp4"), folder.Path("temp.mp4"), window, settings).result,
            TranscodeResult::Succeeded);
  auto out = ReadMediaFile(folder.Path("temp.mp4"));
  ASSERT_TRUE(out);
  ASSERT_NE(out->First(AVMEDIA_TYPE_VIDEO), nullptr);
  EXPECT_EQ(testing::DecodeVideoAsBgr(folder.Path("temp.mp4")).size(),
            static_cast<std::size_t>(clip.frameCount));
  const auto outSeconds = PresentationSeconds(*out->First(AVMEDIA_TYPE_VIDEO));
  const auto inSeconds = PresentationSeconds(*in->First(AVMEDIA_TYPE_VIDEO));
  ASSERT_EQ(outSeconds.size(), inSeconds.size());
  for (std::size_t index = 0; index < outSeconds.size(); ++index) {
    EXPECT_NEAR(outSeconds[index], inSeconds[index], 0.001) << index;
  }
}

INSTANTIATE_TEST_SUITE_P(FrameCounts, ConvertVideoReordered, ::testing::Values(1, 9));

// A raw H.264 stream carries no timestamps: the pictures follow one another at the
// stream's frame rate, so the output plays as long as the input.
TEST(ConvertVideoWithoutTimestamps, PicturesKeepTheFrameRate) {
  ScratchDirectory folder;
  testing::FlatDiscClip clip;
  clip.frameCount = 8;
  clip.framesPerSecond = 10;
  ASSERT_TRUE(testing::WriteFlatDiscClip(folder.Path("in.mp4"), clip));
  ASSERT_TRUE(testing::Remux(folder.Path("in.mp4"), folder.Path("in.h264")));
  RecordingEvents window;
  SharedSettings settings;

  EXPECT_EQ(ConvertVideo(folder.Path("in.h264"), folder.Path("temp.mp4"), window, settings).result,
            TranscodeResult::Succeeded);
  auto out = ReadMediaFile(folder.Path("temp.mp4"));
  ASSERT_TRUE(out);
  ASSERT_NE(out->First(AVMEDIA_TYPE_VIDEO), nullptr);
  const auto seconds = PresentationSeconds(*out->First(AVMEDIA_TYPE_VIDEO));
  ASSERT_EQ(seconds.size(), static_cast<std::size_t>(clip.frameCount));
  for (std::size_t index = 1; index < seconds.size(); ++index) {
    EXPECT_NEAR(seconds[index] - seconds[index - 1], 1.0 / clip.framesPerSecond, 0.001) << index;
  }
}

}  // namespace
}  // namespace vistorb
