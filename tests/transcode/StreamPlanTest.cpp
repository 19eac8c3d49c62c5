// SPDX-License-Identifier: GPL-3.0-or-later
// What becomes of each kind of stream in an MP4, decided before the header.
#include <gtest/gtest.h>

#include "common/FfmpegPtr.h"
#include "input/StreamPlan.h"

namespace vistorb {
namespace {

struct StreamCase {
  const char* name;
  AVMediaType type;
  AVCodecID codec;
  std::uint32_t tag;
  int disposition;
  StreamRole role;
  const char* kind;
  int sampleRate = 48000;
};

constexpr std::uint32_t kTimecodeTag = MKTAG('t', 'm', 'c', 'd');
constexpr std::uint32_t kGoProTag = MKTAG('g', 'p', 'm', 'd');

const StreamCase kStreams[] = {
    {"Aac", AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AAC, 0, 0, StreamRole::Copy, "audio"},
    {"Pcm", AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_PCM_S16LE, 0, 0, StreamRole::EncodeAac, "audio"},
    {"Pcm24", AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_PCM_S24LE, 0, 0, StreamRole::EncodeAac, "audio"},
    // In the MP4 writer's table, yet refused by it as experimental.
    {"Flac", AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_FLAC, 0, 0, StreamRole::EncodeAac, "audio"},
    {"TrueHd", AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_TRUEHD, 0, 0, StreamRole::EncodeAac, "audio"},
    {"Mp3", AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP3, 0, 0, StreamRole::Copy, "audio"},
    // Refused by the MP4 writer as not standard.
    {"Mp3At8kHz", AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP3, 0, 0, StreamRole::EncodeAac, "audio", 8000},
    {"SecondVideo", AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_HEVC, 0, 0, StreamRole::Copy, "video"},
    {"JpegCover", AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MJPEG, 0, AV_DISPOSITION_ATTACHED_PIC,
     StreamRole::Copy, "cover art"},
    {"PngCover", AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_PNG, 0, AV_DISPOSITION_ATTACHED_PIC,
     StreamRole::Copy, "cover art"},
    {"GifCover", AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_GIF, 0, AV_DISPOSITION_ATTACHED_PIC,
     StreamRole::LeaveOut, "cover art"},
    {"Timecode", AVMEDIA_TYPE_DATA, AV_CODEC_ID_NONE, kTimecodeTag, 0, StreamRole::LeaveOut,
     "timecode"},
    {"GoProTelemetry", AVMEDIA_TYPE_DATA, AV_CODEC_ID_NONE, kGoProTag, 0, StreamRole::LeaveOut,
     "data"},
    {"Klv", AVMEDIA_TYPE_DATA, AV_CODEC_ID_SMPTE_KLV, 0, 0, StreamRole::LeaveOut, "data"},
    {"MovText", AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_MOV_TEXT, 0, 0, StreamRole::Copy, "subtitles"},
    {"SubRip", AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_SUBRIP, 0, 0, StreamRole::ConvertToMovText,
     "subtitles"},
    {"Ass", AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_ASS, 0, 0, StreamRole::ConvertToMovText,
     "subtitles"},
    {"DvdSubtitles", AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_DVD_SUBTITLE, 0, 0, StreamRole::Copy,
     "subtitles"},
    // Pictures, not text, and none an MP4 holds.
    {"BluRaySubtitles", AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_HDMV_PGS_SUBTITLE, 0, 0,
     StreamRole::LeaveOut, "subtitles"},
    {"Attachment", AVMEDIA_TYPE_ATTACHMENT, AV_CODEC_ID_TTF, 0, 0, StreamRole::LeaveOut,
     "attachment"},
};

class StreamPlanTest : public ::testing::TestWithParam<StreamCase> {};

// Input: the converted H.264 video, then the stream of the case.
TEST_P(StreamPlanTest, ChoosesForAnMp4) {
  const StreamCase& stream = GetParam();
  std::unique_ptr<AVFormatContext, Deleter<avformat_free_context>> input(avformat_alloc_context());
  ASSERT_TRUE(input);
  AVStream* video = avformat_new_stream(input.get(), nullptr);
  video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  video->codecpar->codec_id = AV_CODEC_ID_H264;
  AVStream* other = avformat_new_stream(input.get(), nullptr);
  other->codecpar->codec_type = stream.type;
  other->codecpar->codec_id = stream.codec;
  other->codecpar->codec_tag = stream.tag;
  other->disposition = stream.disposition;
  if (stream.type == AVMEDIA_TYPE_AUDIO) other->codecpar->sample_rate = stream.sampleRate;
  const AVOutputFormat* mp4 = av_guess_format("mp4", nullptr, nullptr);
  ASSERT_NE(mp4, nullptr);

  const std::vector<StreamChoice> plan = PlanStreams(*input, 0, *mp4);
  ASSERT_EQ(plan.size(), 2u);
  EXPECT_EQ(plan[0].role, StreamRole::ConvertedVideo);
  EXPECT_EQ(plan[1].role, stream.role);
  EXPECT_EQ(plan[1].kind, stream.kind);
}

INSTANTIATE_TEST_SUITE_P(Streams, StreamPlanTest, ::testing::ValuesIn(kStreams),
                         [](const auto& param) { return std::string(param.param.name); });

// The converted stream is the last video stream that is not cover art.
TEST(ConvertedVideoStream, IsTheLastThatIsNotCoverArt) {
  struct Case {
    std::vector<int> dispositions;  // video streams; -1 stands for an audio stream
    int expected;
  };
  const Case cases[] = {
      {{0}, 0},
      {{0, 0}, 1},
      {{0, AV_DISPOSITION_ATTACHED_PIC}, 0},
      {{AV_DISPOSITION_ATTACHED_PIC, 0, -1}, 1},
      {{AV_DISPOSITION_ATTACHED_PIC}, -1},
      {{-1}, -1},
  };
  for (const Case& test : cases) {
    std::unique_ptr<AVFormatContext, Deleter<avformat_free_context>> input(
        avformat_alloc_context());
    for (int disposition : test.dispositions) {
      AVStream* stream = avformat_new_stream(input.get(), nullptr);
      stream->codecpar->codec_type = disposition < 0 ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO;
      stream->disposition = disposition < 0 ? 0 : disposition;
    }
    EXPECT_EQ(FindConvertedVideoStream(*input), test.expected) << test.dispositions.size();
  }
}

}  // namespace
}  // namespace vistorb
