// SPDX-License-Identifier: GPL-3.0-or-later
// Camera files as people shoot them: any video codec the FFmpeg build decodes, the
// streams an MP4 cannot hold, several video tracks, the camera's tags, a lens that
// appears late and a damaged packet. Each case checks what a user would: the output
// plays cleanly, it has every picture and all the sound, exactly one track is the
// panorama, and the tags are there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <ostream>

#include "conversion/ConvertVideo.h"
#include "tests/support/DecodeVideo.h"
#include "tests/support/MediaFile.h"
#include "tests/support/RecordingEvents.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/TestClips.h"
#include "tests/transcode/CameraClip.h"
#include "tests/transcode/DecodedStreams.h"

namespace vistorb {
namespace {

using testing::CameraAudio;
using testing::CameraClip;
using testing::CameraVideo;
using testing::MediaFile;
using testing::ReadMediaFile;
using testing::ScratchDirectory;
using testing::StreamRecord;

constexpr const char* kPanoramaHandler = "Vistorb 360 video";

struct Conversion {
  TranscodeResult result = TranscodeResult::Failed;
  std::vector<std::string> messages;
  std::vector<std::string> notes;
  std::optional<MediaFile> out;
};

// decoderThreads: the decoder's frame threads, 0 for the window's plan.
Conversion Convert(const std::string& input, const std::string& output, int decoderThreads = 0) {
  testing::RecordingEvents window;
  SharedSettings settings;
  Conversion conversion;
  ThreadPlan threads = PlanThreads(TranscodeOptions{});
  if (decoderThreads > 0) threads.decoderThreads = decoderThreads;
  conversion.result = ConvertVideo(input, output, window, settings, {}, threads).result;
  conversion.messages = window.messages();
  conversion.notes = window.notes();
  conversion.out = ReadMediaFile(output);
  return conversion;
}

// The one track that carries the panorama's handler name, or null when there is
// not exactly one.
const StreamRecord* PanoramaTrack(const MediaFile& file) {
  const StreamRecord* found = nullptr;
  for (const StreamRecord& stream : file.streams) {
    const auto handler = stream.tags.find("handler_name");
    if (handler == stream.tags.end() || handler->second != kPanoramaHandler) continue;
    if (found) return nullptr;
    found = &stream;
  }
  return found;
}

// Every picture of the input in the panorama, decoded without a single error.
void ExpectPanoramaPlays(const std::string& output, const MediaFile& out, int pictures) {
  const StreamRecord* panorama = PanoramaTrack(out);
  ASSERT_NE(panorama, nullptr) << "exactly one track is the panorama";
  EXPECT_EQ(panorama->type, AVMEDIA_TYPE_VIDEO);
  EXPECT_EQ(panorama->codec, AV_CODEC_ID_H264);
  const std::size_t index = static_cast<std::size_t>(panorama - out.streams.data());
  const auto decoded = testing::DecodeEveryStream(output);
  ASSERT_GT(decoded.size(), index);
  EXPECT_EQ(decoded[index].pictures, pictures);
  for (std::size_t stream = 0; stream < decoded.size(); ++stream) {
    EXPECT_EQ(decoded[stream].errors, 0) << "stream " << stream;
  }
}

CameraVideo Video(const std::string& encoder, AVPixelFormat format = AV_PIX_FMT_YUV420P) {
  CameraVideo video;
  video.encoder = encoder;
  video.pixelFormat = format;
  return video;
}

// ---------------------------------------------------------------------------------
// Any video the FFmpeg build decodes becomes the H.264 panorama.

struct CodecCase {
  const char* name;
  const char* inputName;
  std::vector<std::string> encoders;  // the first the build has makes the fixture
  AVPixelFormat format;
};

const CodecCase kCodecs[] = {
    {"H264", "in.mp4", {"libx264"}, AV_PIX_FMT_YUV420P},
    {"Hevc", "in.mp4", {"libx265"}, AV_PIX_FMT_YUV420P},
    {"Mpeg4Part2", "in.mp4", {"mpeg4"}, AV_PIX_FMT_YUV420P},
    {"MotionJpeg", "in.avi", {"mjpeg"}, AV_PIX_FMT_YUVJ420P},
    {"ProRes10Bit422", "in.mov", {"prores_ks"}, AV_PIX_FMT_YUV422P10LE},
    {"Vp9", "in.webm", {"libvpx-vp9"}, AV_PIX_FMT_YUV420P},
    {"Av1", "in.mkv", {"libaom-av1", "libsvtav1", "librav1e"}, AV_PIX_FMT_YUV420P},
};

class CameraCodecTest : public ::testing::TestWithParam<CodecCase> {};

TEST_P(CameraCodecTest, ConvertsEveryPicture) {
  const CodecCase& codec = GetParam();
  const std::string encoder = testing::FirstEncoder(codec.encoders);
  if (encoder.empty()) GTEST_SKIP() << "this FFmpeg build has no encoder to make the fixture";
  ScratchDirectory folder;
  CameraClip clip;
  clip.videos = {Video(encoder, codec.format)};
  clip.videos[0].frameCount = 5;
  const std::string input = folder.Path(codec.inputName);
  ASSERT_EQ(testing::WriteCameraClip(input, clip), "");

  const Conversion conversion = Convert(input, folder.Path("temp.mp4"));
  EXPECT_EQ(conversion.result, TranscodeResult::Succeeded);
  EXPECT_TRUE(conversion.messages.empty());
  ASSERT_TRUE(conversion.out);
  ExpectPanoramaPlays(folder.Path("temp.mp4"), *conversion.out, clip.videos[0].frameCount);
}

INSTANTIATE_TEST_SUITE_P(Codecs, CameraCodecTest, ::testing::ValuesIn(kCodecs),
                         [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------------
// The streams beside the video: copied where MP4 holds them, converted where it can
// hold what they become, otherwise left out with one note each.

struct StreamsCase {
  const char* name;
  const char* inputName;
  CameraClip clip;
  int convertedStream;  // of the input
  std::vector<std::string> notes;
  // The output's streams, in order.
  std::vector<AVMediaType> outputTypes;
  std::vector<AVCodecID> outputCodecs;
};

CameraClip ClipOf(std::vector<CameraVideo> videos) {
  CameraClip clip;
  clip.videos = std::move(videos);
  return clip;
}

CameraVideo Cover() {
  CameraVideo cover = Video("mjpeg");
  cover.coverArt = true;
  return cover;
}

CameraVideo Sized(int width, int height) {
  CameraVideo video = Video("libx264");
  video.width = width;
  video.height = height;
  return video;
}

CameraClip WithPcmAndTimecode() {
  CameraClip clip = ClipOf({Video("libx264")});
  clip.audio = CameraAudio{};
  clip.timecode = true;
  return clip;
}

CameraClip WithData() {
  CameraClip clip = ClipOf({Video("libx264")});
  clip.klvData = true;
  return clip;
}

CameraClip WithSubtitles() {
  CameraClip clip = ClipOf({Video("libx264")});
  clip.subtitles = true;
  return clip;
}

const StreamsCase kStreams[] = {
    {"CoverArtAfterTheVideo",
     "in.mp4",
     ClipOf({Video("libx264"), Cover()}),
     0,
     {},
     {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_VIDEO},
     {AV_CODEC_ID_H264, AV_CODEC_ID_MJPEG}},
    {"SecondTrackLarger",
     "in.mp4",
     ClipOf({Sized(160, 120), Sized(320, 240)}),
     1,
     {},
     {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_VIDEO},
     {AV_CODEC_ID_H264, AV_CODEC_ID_H264}},
    {"SecondTrackSmaller",
     "in.mp4",
     ClipOf({Sized(320, 240), Sized(160, 120)}),
     1,
     {},
     {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_VIDEO},
     {AV_CODEC_ID_H264, AV_CODEC_ID_H264}},
    {"PcmAudioAndTimecodeInMov",
     "in.mov",
     WithPcmAndTimecode(),
     0,
     {"stream 2 (timecode) left out: MP4 cannot hold it"},
     {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO},
     {AV_CODEC_ID_H264, AV_CODEC_ID_AAC}},
    {"DataStream",
     "in.ts",
     WithData(),
     0,
     {"stream 1 (data) left out: MP4 cannot hold it"},
     {AVMEDIA_TYPE_VIDEO},
     {AV_CODEC_ID_H264}},
    {"SubRipSubtitles",
     "in.mkv",
     WithSubtitles(),
     0,
     {},
     {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_SUBTITLE},
     {AV_CODEC_ID_H264, AV_CODEC_ID_MOV_TEXT}},
};

class CameraStreamsTest : public ::testing::TestWithParam<StreamsCase> {
 protected:
  void SetUp() override {
    input_ = folder_.Path(GetParam().inputName);
    output_ = folder_.Path("temp.mp4");
    ASSERT_EQ(testing::WriteCameraClip(input_, GetParam().clip), "");
    auto in = ReadMediaFile(input_);
    ASSERT_TRUE(in);
    in_ = *in;
    conversion_ = Convert(input_, output_);
    ASSERT_TRUE(conversion_.out);
  }

  ScratchDirectory folder_;
  std::string input_;
  std::string output_;
  MediaFile in_;
  Conversion conversion_;
};

TEST_P(CameraStreamsTest, SucceedsWithOneNotePerStreamLeftOut) {
  EXPECT_EQ(conversion_.result, TranscodeResult::Succeeded);
  EXPECT_TRUE(conversion_.messages.empty());
  EXPECT_EQ(conversion_.notes, GetParam().notes);
}

TEST_P(CameraStreamsTest, OutputHoldsWhatMp4Can) {
  const MediaFile& out = *conversion_.out;
  std::vector<AVMediaType> types;
  std::vector<AVCodecID> codecs;
  for (const StreamRecord& stream : out.streams) {
    types.push_back(stream.type);
    codecs.push_back(stream.codec);
  }
  EXPECT_EQ(types, GetParam().outputTypes);
  EXPECT_EQ(codecs, GetParam().outputCodecs);
}

TEST_P(CameraStreamsTest, PanoramaIsTheConvertedTrackAndPlays) {
  const MediaFile& out = *conversion_.out;
  const StreamRecord& converted = in_.streams[static_cast<std::size_t>(GetParam().convertedStream)];
  ExpectPanoramaPlays(output_, out, static_cast<int>(converted.packets.size()));
  // The engine was made from the converted track's pictures: the panorama's width
  // follows that lens, which differs between the two video tracks.
  const StreamRecord* panorama = PanoramaTrack(out);
  ASSERT_NE(panorama, nullptr);
  for (const StreamRecord& stream : out.streams) {
    if (&stream == panorama || stream.type != AVMEDIA_TYPE_VIDEO) continue;
    const bool cover = (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
    const auto original = std::find_if(in_.streams.begin(), in_.streams.end(), [&](const auto& in) {
      return in.type == AVMEDIA_TYPE_VIDEO && in.width == stream.width &&
             in.height == stream.height && in.codec == stream.codec;
    });
    ASSERT_NE(original, in_.streams.end()) << "a copied video track keeps its pictures";
    EXPECT_EQ(stream.packets.size(), original->packets.size());
    if (cover) {
      EXPECT_EQ(stream.packets.size(), 1u);
    }
  }
}

// Every subtitle keeps its time. The MP4 writer adds an empty sample (a text of
// length 0, two bytes) where one ends; those are not counted.
TEST_P(CameraStreamsTest, SubtitlesKeepEveryLineAtItsTime) {
  const StreamRecord* source = in_.First(AVMEDIA_TYPE_SUBTITLE);
  const StreamRecord* converted = conversion_.out->First(AVMEDIA_TYPE_SUBTITLE);
  if (!source) {
    EXPECT_EQ(converted, nullptr);
    return;
  }
  ASSERT_NE(converted, nullptr);
  std::vector<double> times;
  std::vector<std::string> texts;
  for (const auto& packet : converted->packets) {
    if (packet.payload.size() <= 2) continue;
    times.push_back(converted->Seconds(packet.pts));
    // A mov_text sample: the text's length in two bytes, then the text.
    texts.emplace_back(packet.payload.begin() + 2, packet.payload.end());
  }
  ASSERT_EQ(times.size(), source->packets.size());
  for (std::size_t index = 0; index < times.size(); ++index) {
    EXPECT_NEAR(times[index], source->Seconds(source->packets[index].pts), 0.001) << index;
    const auto& line = source->packets[index].payload;
    EXPECT_EQ(texts[index], std::string(line.begin(), line.end())) << index;
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, CameraStreamsTest, ::testing::ValuesIn(kStreams),
                         [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------------
// PCM audio, which an MP4 refuses, is encoded as AAC: all of the sound, at the
// source's rate and layout, starting with the pictures.

struct PcmCase {
  const char* name;
  const char* inputName;
  const char* encoder;
  AVSampleFormat format;
  int sampleRate;
  int channels;
};

const PcmCase kPcm[] = {
    {"Stereo16Bit48k", "in.mov", "pcm_s16le", AV_SAMPLE_FMT_S16, 48000, 2},
    {"Mono16Bit44k", "in.mov", "pcm_s16le", AV_SAMPLE_FMT_S16, 44100, 1},
    {"Stereo24Bit48k", "in.mov", "pcm_s24le", AV_SAMPLE_FMT_S32, 48000, 2},
    // AVI stores no channel layout for plain stereo PCM.
    {"Stereo16Bit48kInAvi", "in.avi", "pcm_s16le", AV_SAMPLE_FMT_S16, 48000, 2},
    // FLAC, which the MP4 writer refuses as experimental.
    {"Flac16Bit48kInMkv", "in.mkv", "flac", AV_SAMPLE_FMT_S16, 48000, 2},
    // MP3 at a rate the MP4 writer refuses as not standard.
    {"Mp3At8kHzInMkv", "in.mkv", "libmp3lame", AV_SAMPLE_FMT_FLTP, 8000, 1},
};

class PcmAudioTest : public ::testing::TestWithParam<PcmCase> {};

TEST_P(PcmAudioTest, BecomesAacOfTheSameLengthRateAndChannels) {
  const PcmCase& pcm = GetParam();
  ScratchDirectory folder;
  CameraClip clip = ClipOf({Video("libx264")});
  clip.videos[0].frameCount = 8;
  clip.audio = CameraAudio{.encoder = pcm.encoder,
                           .sampleFormat = pcm.format,
                           .sampleRate = pcm.sampleRate,
                           .channels = pcm.channels,
                           .tags = {}};
  const std::string input = folder.Path(pcm.inputName);
  const std::string output = folder.Path("temp.mp4");
  ASSERT_EQ(testing::WriteCameraClip(input, clip), "");
  const auto in = ReadMediaFile(input);
  ASSERT_TRUE(in);
  const StreamRecord* inAudio = in->First(AVMEDIA_TYPE_AUDIO);
  ASSERT_NE(inAudio, nullptr);

  const Conversion conversion = Convert(input, output);
  EXPECT_EQ(conversion.result, TranscodeResult::Succeeded);
  EXPECT_TRUE(conversion.messages.empty());
  ASSERT_TRUE(conversion.out);
  const StreamRecord* outAudio = conversion.out->First(AVMEDIA_TYPE_AUDIO);
  ASSERT_NE(outAudio, nullptr);
  EXPECT_EQ(outAudio->codec, AV_CODEC_ID_AAC);
  EXPECT_EQ(outAudio->sampleRate, pcm.sampleRate);
  EXPECT_EQ(outAudio->channels, pcm.channels);
  ExpectPanoramaPlays(output, *conversion.out, clip.videos[0].frameCount);

  const auto inDecoded = testing::DecodeEveryStream(input);
  const auto outDecoded = testing::DecodeEveryStream(output);
  const auto inIndex = static_cast<std::size_t>(inAudio - in->streams.data());
  const auto outIndex = static_cast<std::size_t>(outAudio - conversion.out->streams.data());
  ASSERT_GT(inDecoded.size(), inIndex);
  ASSERT_GT(outDecoded.size(), outIndex);
  const double inSeconds =
      static_cast<double>(inDecoded[inIndex].samples) / inDecoded[inIndex].sampleRate;
  const double outSeconds =
      static_cast<double>(outDecoded[outIndex].samples) / outDecoded[outIndex].sampleRate;
  // Within one AAC frame of 1024 samples.
  const double frameSeconds = 1024.0 / pcm.sampleRate;
  EXPECT_GT(inSeconds, 0.5);
  EXPECT_NEAR(outSeconds, inSeconds, frameSeconds);
  // In step with the pictures: the sound starts where the source's did.
  ASSERT_FALSE(outAudio->packets.empty());
  ASSERT_FALSE(inAudio->packets.empty());
  const auto firstPresented = [](const StreamRecord& stream) {
    std::int64_t first = stream.packets.front().pts;
    for (const auto& packet : stream.packets) first = std::min(first, packet.pts);
    return stream.Seconds(first);
  };
  EXPECT_NEAR(std::max(firstPresented(*outAudio), 0.0), firstPresented(*inAudio), frameSeconds);
}

INSTANTIATE_TEST_SUITE_P(Pcm, PcmAudioTest, ::testing::ValuesIn(kPcm),
                         [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------------
// What the camera wrote about the clip.

// The signed figures of an ISO 6709 location ("+46.5575+007.9854+4158.000/").
std::vector<double> Coordinates(const std::string& location) {
  std::vector<double> figures;
  const char* at = location.c_str();
  char* end = nullptr;
  for (double figure = std::strtod(at, &end); end != at; figure = std::strtod(at, &end)) {
    figures.push_back(figure);
    at = end;
  }
  return figures;
}

TEST(CameraTags, CarryOverButNotTheLensRotation) {
  ScratchDirectory folder;
  CameraClip clip = ClipOf({Video("libx264")});
  clip.tags = {{"title", "Summit"},
               {"comment", "windy"},
               {"creation_time", "2024-05-06T07:08:09.000000Z"},
               {"location", "+46.5575+007.9854+4158.000/"},
               {"make", "Vistorb"},
               {"model", "Fisheye One"}};
  clip.videos[0].tags = {{"language", "fra"}, {"handler_name", "Lens"}};
  clip.videos[0].rotationDegrees = 90;
  clip.audio = CameraAudio{};
  clip.audio->encoder = "aac";
  clip.audio->sampleFormat = AV_SAMPLE_FMT_FLTP;
  // A name only the panorama may carry.
  clip.audio->tags = {{"language", "ita"}, {"handler_name", kPanoramaHandler}};
  ASSERT_EQ(testing::WriteCameraClip(folder.Path("in.mov"), clip), "");
  const auto in = ReadMediaFile(folder.Path("in.mov"));
  ASSERT_TRUE(in);
  ASSERT_NE(in->First(AVMEDIA_TYPE_VIDEO), nullptr);
  ASSERT_TRUE(in->First(AVMEDIA_TYPE_VIDEO)->displayMatrix);

  const Conversion conversion = Convert(folder.Path("in.mov"), folder.Path("temp.mp4"));
  EXPECT_EQ(conversion.result, TranscodeResult::Succeeded);
  ASSERT_TRUE(conversion.out);
  const MediaFile& out = *conversion.out;
  // As the input holds them; the MP4 writer gives the location's figures its own
  // number of decimals.
  for (const auto& [key, value] : clip.tags) {
    ASSERT_EQ(in->tags.count(key), 1u) << key;
    ASSERT_EQ(out.tags.count(key), 1u) << key;
    if (key == "location") {
      EXPECT_EQ(Coordinates(out.tags.at(key)), Coordinates(in->tags.at(key)));
    } else {
      EXPECT_EQ(out.tags.at(key), in->tags.at(key)) << key;
    }
  }
  const StreamRecord* panorama = PanoramaTrack(out);
  ASSERT_NE(panorama, nullptr);
  EXPECT_EQ(panorama->tags.count("language") ? panorama->tags.at("language") : "", "fra");
  EXPECT_FALSE(panorama->displayMatrix);
  const StreamRecord* audio = out.First(AVMEDIA_TYPE_AUDIO);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->tags.count("language") ? audio->tags.at("language") : "", "ita");
  EXPECT_EQ(audio->tags.count("handler_name") ? audio->tags.at("handler_name") : "",
            "VideoHandler");
}

// ---------------------------------------------------------------------------------
// A lens that appears late: looked for up to 10 seconds into the video; the pictures
// before it are not lost, nor shown twice, whether the search's pictures are taken
// as it decoded them (a few) or decoded again (more), on one decoder thread or on
// several, and a damaged packet among them costs its picture once.

struct LateLensCase {
  const char* name;
  int framesPerSecond;
  int frameCount;
  int darkPictures;
  bool lensFound;
  int decoderThreads = 1;
  int damagedPacket = -1;
};

const LateLensCase kLateLenses[] = {
    {"AfterTwoPictures", 10, 10, 2, true},
    {"AfterTwoPicturesOnFourDecoderThreads", 10, 10, 2, true, 4},
    {"AfterTwoPicturesBehindADamagedPacket", 10, 10, 3, true, 1, 1},
    {"AfterHalfASecond", 10, 10, 5, true},
    {"AfterHalfASecondOnFourDecoderThreads", 10, 10, 5, true, 4},
    {"AfterNineSeconds", 1, 11, 9, true},
    {"AfterElevenSeconds", 1, 13, 11, false},
};

void PrintTo(const LateLensCase& c, std::ostream* os) { *os << c.name; }

class LateLensTest : public ::testing::TestWithParam<LateLensCase> {};

TEST_P(LateLensTest, EveryPictureGoesThroughTheEngineOfTheFirstLens) {
  const LateLensCase& lens = GetParam();
  ScratchDirectory folder;
  CameraClip clip = ClipOf({Video("libx264")});
  clip.videos[0].framesPerSecond = lens.framesPerSecond;
  clip.videos[0].frameCount = lens.frameCount;
  clip.videos[0].darkPictures = lens.darkPictures;
  clip.damagedVideoPacket = lens.damagedPacket;
  ASSERT_EQ(testing::WriteCameraClip(folder.Path("in.mp4"), clip), "");

  const Conversion conversion =
      Convert(folder.Path("in.mp4"), folder.Path("temp.mp4"), lens.decoderThreads);
  if (!lens.lensFound) {
    EXPECT_EQ(conversion.result, TranscodeResult::Failed);
    EXPECT_EQ(conversion.messages,
              std::vector<std::string>{"No lens was found in the first 10 seconds of the video."});
    EXPECT_FALSE(std::filesystem::exists(folder.Path("temp.mp4")));
    return;
  }
  const bool damaged = lens.damagedPacket >= 0;
  EXPECT_EQ(conversion.result,
            damaged ? TranscodeResult::SucceededWithLostFrames : TranscodeResult::Succeeded);
  EXPECT_EQ(conversion.messages,
            damaged ? std::vector<std::string>{"1 frames failed to save correctly!"}
                    : std::vector<std::string>{});
  ASSERT_TRUE(conversion.out);
  const int written = lens.frameCount - (damaged ? 1 : 0);
  ExpectPanoramaPlays(folder.Path("temp.mp4"), *conversion.out, written);
  // The dark pictures unwrapped stay black, every picture of the lens does not.
  const int dark = lens.darkPictures - (damaged && lens.damagedPacket < lens.darkPictures ? 1 : 0);
  const auto pictures = testing::DecodeVideoAsBgr(folder.Path("temp.mp4"));
  ASSERT_EQ(static_cast<int>(pictures.size()), written);
  for (int index = 0; index < written; ++index) {
    EXPECT_EQ(cv::mean(pictures[static_cast<std::size_t>(index)])[1] > 10.0, index >= dark)
        << "picture " << index;
  }
}

INSTANTIATE_TEST_SUITE_P(Lenses, LateLensTest, ::testing::ValuesIn(kLateLenses),
                         [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------------
// A damaged packet costs that packet, not the recording.

TEST(DamagedPacket, IsCountedAndTheRestIsKept) {
  ScratchDirectory folder;
  CameraClip clip = ClipOf({Video("libx264")});
  clip.videos[0].frameCount = 10;
  clip.damagedVideoPacket = 4;
  clip.audio = CameraAudio{};
  clip.audio->encoder = "aac";
  clip.audio->sampleFormat = AV_SAMPLE_FMT_FLTP;
  ASSERT_EQ(testing::WriteCameraClip(folder.Path("in.mp4"), clip), "");

  const Conversion conversion = Convert(folder.Path("in.mp4"), folder.Path("temp.mp4"));
  EXPECT_EQ(conversion.result, TranscodeResult::SucceededWithLostFrames);
  EXPECT_EQ(conversion.messages, std::vector<std::string>{"1 frames failed to save correctly!"});
  ASSERT_TRUE(conversion.out);
  ExpectPanoramaPlays(folder.Path("temp.mp4"), *conversion.out, clip.videos[0].frameCount - 1);
  const StreamRecord* audio = conversion.out->First(AVMEDIA_TYPE_AUDIO);
  ASSERT_NE(audio, nullptr);
  EXPECT_FALSE(audio->packets.empty());
}

// ---------------------------------------------------------------------------------
// The encoder knows the frame rate, so the stream's level fits its size and rate
// (320 x 240 at 15 pictures a second needs level 1.2, not the highest there is).

TEST(FrameRate, SetsTheLevel) {
  ScratchDirectory folder;
  testing::FlatDiscClip clip;
  clip.framesPerSecond = 15;
  ASSERT_TRUE(testing::WriteFlatDiscClip(folder.Path("in.mp4"), clip));

  const Conversion conversion = Convert(folder.Path("in.mp4"), folder.Path("temp.mp4"));
  EXPECT_EQ(conversion.result, TranscodeResult::Succeeded);
  ASSERT_TRUE(conversion.out);
  const StreamRecord* video = conversion.out->First(AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(video, nullptr);
  EXPECT_GT(video->level, 0);
  EXPECT_LE(video->level, 21);
  EXPECT_NEAR(av_q2d(video->averageFrameRate), 15.0, 0.01);
}

}  // namespace
}  // namespace vistorb
