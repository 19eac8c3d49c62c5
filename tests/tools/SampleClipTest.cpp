// SPDX-License-Identifier: GPL-3.0-or-later
// The sample clip as ffprobe and a decoder see it: streams, sizes, frame counts,
// and a lens disc where it was asked for, with its pattern oriented and moving.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/DecodeVideo.h"
#include "tests/support/ScratchDirectory.h"
#include "tools/LensPicture.h"
#include "tools/SampleClip.h"

namespace vistorb {
namespace {

namespace fs = std::filesystem;
using Codec = SampleClipOptions::Codec;

std::string RunAndRead(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string output;
  if (!pipe) return output;
  std::array<char, 4096> buffer{};
  while (std::size_t read = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) {
    output.append(buffer.data(), read);
  }
  return output;
}

// One stream of ffprobe's JSON, with the few fields the checks need. Values are
// read as ffprobe writes them (one "key": value pair per line).
struct ProbedStream {
  std::string text;

  std::string Field(const std::string& key) const {
    std::size_t at = text.find("\"" + key + "\": ");
    if (at == std::string::npos) return {};
    at += key.size() + 4;
    if (text[at] == '"') return text.substr(at + 1, text.find('"', at + 1) - at - 1);
    return text.substr(at, text.find_first_of(",\n}", at) - at);
  }
  // The "0" in front reads an absent or "N/A" field as 0. Appended rather than
  // "0" + Field(key), whose inlined operator+ GCC 12 at -O3 reports as -Wrestrict.
  long Number(const std::string& key) const {
    std::string digits = "0";
    digits += Field(key);
    return std::stol(digits);
  }
};

std::vector<ProbedStream> Probe(const std::string& path) {
  std::string json =
      RunAndRead("ffprobe -v error -show_streams -count_packets -of json '" + path + "'");
  std::vector<ProbedStream> streams;
  const std::string marker = "\"index\": ";
  for (std::size_t at = json.find(marker); at != std::string::npos;) {
    std::size_t next = json.find(marker, at + 1);
    streams.push_back({json.substr(at, next == std::string::npos ? next : next - at)});
    at = next;
  }
  return streams;
}

std::optional<ProbedStream> StreamOfType(const std::vector<ProbedStream>& streams,
                                         const std::string& type) {
  for (const ProbedStream& stream : streams) {
    if (stream.Field("codec_type") == type) return stream;
  }
  return std::nullopt;
}

struct ClipCase {
  std::string name;
  std::string fileName;
  SampleClipOptions options;
  std::string codecName;
};

void PrintTo(const ClipCase& clip, std::ostream* out) { *out << clip.name; }

SampleClipOptions With(auto change) {
  SampleClipOptions options;
  change(options);
  return options;
}

const ClipCase CLIP_CASES[] = {
    {"DefaultsMp4", "clip.mp4", {}, "h264"},
    {"OffCentreDiscMkvMono", "clip.mkv", With([](SampleClipOptions& o) {
       o.width = 400;
       o.height = 224;
       o.lensCentreX = 150;
       o.lensCentreY = 120;
       o.lensRadius = 80;
       o.audioChannels = 1;
       o.framesPerSecond = 25;
       o.frameCount = 12;
     }),
     "h264"},
    {"FullRangeNoAudio", "clip.mp4", With([](SampleClipOptions& o) {
       o.fullRange = true;
       o.audio = false;
     }),
     "h264"},
    {"Mpeg4Avi", "clip.avi", With([](SampleClipOptions& o) { o.codec = Codec::Mpeg4; }), "mpeg4"},
    {"MjpegMp4", "clip.mp4", With([](SampleClipOptions& o) { o.codec = Codec::Mjpeg; }), "mjpeg"},
    {"NoLens", "clip.mp4", With([](SampleClipOptions& o) { o.lens = false; }), "h264"},
    {"OneFrame", "clip.mp4", With([](SampleClipOptions& o) { o.frameCount = 1; }), "h264"},
};

class SampleClipTest : public ::testing::TestWithParam<ClipCase> {};

TEST_P(SampleClipTest, ProbesAsAsked) {
  const SampleClipOptions& options = GetParam().options;
  testing::ScratchDirectory folder;
  std::string path = folder.Path(GetParam().fileName);
  ASSERT_EQ(WriteSampleClip(path, options), "");

  std::vector<ProbedStream> streams = Probe(path);
  ASSERT_EQ(streams.size(), options.audio ? 2u : 1u);
  std::optional<ProbedStream> video = StreamOfType(streams, "video");
  ASSERT_TRUE(video);
  EXPECT_EQ(video->Field("codec_name"), GetParam().codecName);
  EXPECT_EQ(video->Number("width"), options.width);
  EXPECT_EQ(video->Number("height"), options.height);
  EXPECT_EQ(video->Number("nb_read_packets"), options.frameCount);
  EXPECT_EQ(video->Field("r_frame_rate"), std::to_string(options.framesPerSecond) + "/1");

  std::optional<ProbedStream> audio = StreamOfType(streams, "audio");
  ASSERT_EQ(audio.has_value(), options.audio);
  if (audio) {
    EXPECT_EQ(audio->Field("codec_name"), "aac");
    EXPECT_EQ(audio->Number("sample_rate"), 48000);
    EXPECT_EQ(audio->Number("channels"), options.audioChannels);
    // As long as the video, to within one AAC frame and the encoder's priming.
    double seconds = static_cast<double>(options.frameCount) / options.framesPerSecond;
    long expectedFrames = std::lround(std::ceil(seconds * 48000 / 1024));
    EXPECT_GE(audio->Number("nb_read_packets"), expectedFrames);
    EXPECT_LE(audio->Number("nb_read_packets"), expectedFrames + 1);
  }
}

// Where the checks look: a point at a share of the radius, at an angle measured
// counter-clockwise as seen.
struct Point {
  int x;
  int y;
};
Point OnLens(const sample::LensGeometry& lens, double radiusShare, double degrees) {
  double angle = degrees * std::numbers::pi / 180.0;
  return {
      static_cast<int>(std::lround(lens.centreX + radiusShare * lens.radius * std::cos(angle))),
      static_cast<int>(std::lround(lens.centreY - radiusShare * lens.radius * std::sin(angle)))};
}

TEST_P(SampleClipTest, ShowsTheDiscWhereAsked) {
  const SampleClipOptions& options = GetParam().options;
  testing::ScratchDirectory folder;
  std::string path = folder.Path(GetParam().fileName);
  ASSERT_EQ(WriteSampleClip(path, options), "");
  const int markerQuarterTurn = static_cast<int>(90.0 / sample::LensPicture::MARKER_STEP_DEGREES);
  std::vector<testing::DecodedPicture> pictures =
      testing::DecodeFirstPictures(path, markerQuarterTurn + 1);
  ASSERT_EQ(static_cast<int>(pictures.size()), std::min(options.frameCount, markerQuarterTurn + 1));
  const testing::DecodedPicture& first = pictures.front();
  ASSERT_EQ(first.width, options.width);

  constexpr int DARK_MOST = 20;  // the surround, either range
  constexpr int BRIGHT_LEAST = 90;
  const Point corners[] = {{0, 0},
                           {options.width - 1, 0},
                           {0, options.height - 1},
                           {options.width - 1, options.height - 1}};
  for (Point corner : corners) EXPECT_LE(first.Luma(corner.x, corner.y), DARK_MOST);
  if (!options.lens) {
    EXPECT_LE(first.Luma(options.width / 2, options.height / 2), DARK_MOST);
    return;
  }

  sample::LensGeometry lens{.width = options.width, .height = options.height};
  lens.centreX = options.lensCentreX < 0 ? options.width / 2 : options.lensCentreX;
  lens.centreY = options.lensCentreY < 0 ? options.height / 2 : options.lensCentreY;
  lens.radius =
      options.lensRadius < 0 ? std::min(options.width, options.height) / 2 : options.lensRadius;
  for (double degrees = 0; degrees < 360; degrees += 45) {
    for (double share : {0.0, 0.3, 0.9}) {
      Point inside = OnLens(lens, share, degrees + 10);
      EXPECT_GE(first.Luma(inside.x, inside.y), BRIGHT_LEAST) << share << " at " << degrees;
    }
    Point outside = OnLens(lens, 1.1, degrees);
    if (outside.x >= 0 && outside.x < lens.width && outside.y >= 0 && outside.y < lens.height) {
      EXPECT_LE(first.Luma(outside.x, outside.y), DARK_MOST) << "outside at " << degrees;
    }
  }

  // Orientation: eight sectors counter-clockwise from the positive x axis, each of
  // its own hue, the hue angle being the sector's middle angle on the colour plane.
  const bool fullRange = options.fullRange || options.codec == Codec::Mjpeg;
  const double hueStrength = fullRange ? 48.0 : 48.0 * 224.0 / 255.0;
  constexpr int HUE_TOLERANCE = 10;
  for (int sector = 0; sector < 8; ++sector) {
    double degrees = (sector + 0.5) * 45.0;
    Point middle = OnLens(lens, 0.45, degrees);
    double hue = degrees * std::numbers::pi / 180.0;
    EXPECT_NEAR(first.BlueDifference(middle.x, middle.y), 128 + hueStrength * std::cos(hue),
                HUE_TOLERANCE)
        << "sector " << sector;
    EXPECT_NEAR(first.RedDifference(middle.x, middle.y), 128 + hueStrength * std::sin(hue),
                HUE_TOLERANCE)
        << "sector " << sector;
  }

  // Motion: the white marker starts on the positive x axis and turns a quarter
  // counter-clockwise over the next pictures.
  constexpr int MARKER_LEAST = 200;
  Point start = OnLens(lens, 0.65, 0);
  Point quarter = OnLens(lens, 0.65, 90);
  EXPECT_GE(first.Luma(start.x, start.y), MARKER_LEAST);
  EXPECT_LT(first.Luma(quarter.x, quarter.y), MARKER_LEAST);
  if (static_cast<int>(pictures.size()) > markerQuarterTurn) {
    const testing::DecodedPicture& later = pictures[markerQuarterTurn];
    EXPECT_LT(later.Luma(start.x, start.y), MARKER_LEAST);
    EXPECT_GE(later.Luma(quarter.x, quarter.y), MARKER_LEAST);
  }
}

INSTANTIATE_TEST_SUITE_P(Clips, SampleClipTest, ::testing::ValuesIn(CLIP_CASES),
                         [](const ::testing::TestParamInfo<ClipCase>& clip) {
                           return clip.param.name;
                         });

TEST(SampleClipTest, SameOptionsGiveTheSameFile) {
  testing::ScratchDirectory folder;
  ASSERT_EQ(WriteSampleClip(folder.Path("a.mp4"), {}), "");
  ASSERT_EQ(WriteSampleClip(folder.Path("b.mp4"), {}), "");
  EXPECT_EQ(RunAndRead("cmp -s '" + folder.Path("a.mp4") + "' '" + folder.Path("b.mp4") +
                       "' && echo same"),
            "same\n");
}

TEST(SampleClipTest, RefusesWhatItCannotWriteAndLeavesNoFile) {
  struct Refused {
    const char* what;
    SampleClipOptions options;
    std::string fileName;
  };
  const Refused cases[] = {
      {"odd width", With([](SampleClipOptions& o) { o.width = 321; }), "clip.mp4"},
      {"zero height", With([](SampleClipOptions& o) { o.height = 0; }), "clip.mp4"},
      {"picture too large", With([](SampleClipOptions& o) { o.width = o.height = 2147483646; }),
       "clip.mp4"},
      {"zero frame rate", With([](SampleClipOptions& o) { o.framesPerSecond = 0; }), "clip.mp4"},
      {"no frames", With([](SampleClipOptions& o) { o.frameCount = 0; }), "clip.mp4"},
      {"zero radius", With([](SampleClipOptions& o) { o.lensRadius = 0; }), "clip.mp4"},
      {"three channels", With([](SampleClipOptions& o) { o.audioChannels = 3; }), "clip.mp4"},
      {"full-range MPEG-4", With([](SampleClipOptions& o) {
         o.codec = Codec::Mpeg4;
         o.fullRange = true;
       }),
       "clip.mp4"},
      {"unknown container", {}, "clip.unknown-extension"},
      {"missing folder", {}, "missing/clip.mp4"},
  };
  testing::ScratchDirectory folder;
  for (const Refused& refused : cases) {
    std::string path = folder.Path(refused.fileName);
    EXPECT_NE(WriteSampleClip(path, refused.options), "") << refused.what;
    EXPECT_FALSE(fs::exists(path)) << refused.what;
  }
}

}  // namespace
}  // namespace vistorb
