// vistorb-convert's lens and quality options as a user gives them: the preview, a
// lens that does not fit, the encoder's options in the file, and HEVC output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/cli/RunConvert.h"
#include "tests/support/ScratchDirectory.h"
#include "tools/SampleClip.h"

namespace vistorb {
namespace {

using testing::Convert;
using testing::ProgramResult;
using testing::RunProgram;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Every name in the working directory, hidden ones included.
std::set<std::string> FilesHere() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// ffprobe's "key=value" lines for the first video stream.
std::string ProbeVideo(const std::string& path, const std::string& entries) {
  return RunProgram("ffprobe",
                    {"-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                     entries, "-of", "default=noprint_wrappers=1", path})
      .standardOutput;
}

std::string FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class ConvertQualityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A lens of radius 80 at (110, 100) of a 320 x 240 picture: the Cylinder canvas
    // of that lens is 502 x 240.
    SampleClipOptions clip;
    clip.lensCentreX = 110;
    clip.lensCentreY = 100;
    clip.lensRadius = 80;
    clip.frameCount = 6;
    ASSERT_EQ(WriteSampleClip("clip.mp4", clip), "");
  }
  testing::ScratchDirectory scratch_;
};

TEST_F(ConvertQualityTest, PreviewWritesOnlyThePng) {
  const ProgramResult result =
      Convert({"--lens", "110,100,80", "--preview", "look.png", "clip.mp4"});

  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_TRUE(Contains(result.standardError, "Preview written to look.png\n"));
  EXPECT_EQ(FilesHere(), (std::set<std::string>{"clip.mp4", "look.png"}));
  EXPECT_EQ(ProbeVideo("look.png", "stream=codec_name,width,height"),
            "codec_name=png\nwidth=502\nheight=480\n");
}

// Told when the first picture's size is known, as a usage error; nothing written.
TEST_F(ConvertQualityTest, ALensOutsideThePictureIsAUsageError) {
  const std::vector<std::string> cases[] = {
      {"--lens", "300,100,80", "clip.mp4"},
      {"--lens", "300,100,80", "-o", "out.mp4", "clip.mp4"},
      {"--lens", "300,100,80", "--preview", "look.png", "clip.mp4"},
      {"-q", "--lens", "160,120,121", "clip.mp4"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const ProgramResult result = Convert(arguments);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_TRUE(Contains(result.standardError, "clip.mp4: The lens circle at "));
    EXPECT_TRUE(Contains(result.standardError, " does not fit in the 320 x 240 picture.\n"))
        << result.standardError;
    EXPECT_FALSE(Contains(result.standardError, "save fail !"));
    EXPECT_EQ(FilesHere(), std::set<std::string>{"clip.mp4"});
  }
}

// A preview never lands on the input.
TEST_F(ConvertQualityTest, PreviewRefusesToReplaceTheInput) {
  const std::string before = FileBytes("clip.mp4");
  const ProgramResult result = Convert({"--preview", "clip.mp4", "clip.mp4"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(FileBytes("clip.mp4"), before);
  EXPECT_EQ(FilesHere(), std::set<std::string>{"clip.mp4"});
}

// The flags reach the encoder, as x264's own settings line in the file tells.
TEST_F(ConvertQualityTest, QualityFlagsReachTheEncoder) {
  const struct {
    std::vector<std::string> options;
    std::vector<std::string> settings;
  } cases[] = {
      {{}, {" rc=abr ", " subme=7 "}},
      {{"--crf", "20"}, {" rc=crf ", " crf=20.0 "}},
      {{"--bitrate", "300k"}, {" rc=abr ", " bitrate=300 "}},
      {{"--preset", "ultrafast", "--crf=30"}, {" subme=0 ", " cabac=0 ", " crf=30.0 "}},
      {{"--codec", "h264", "--preset", "slow"}, {" subme=8 ", " rc=abr "}},
  };
  for (const auto& flagCase : cases) {
    SCOPED_TRACE(::testing::PrintToString(flagCase.options));
    std::vector<std::string> arguments = flagCase.options;
    arguments.insert(arguments.end(), {"-q", "-y", "-o", "out.mp4", "clip.mp4"});
    const ProgramResult result = Convert(arguments);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::string bytes = FileBytes("out.mp4");
    const std::size_t start = bytes.find("options: ");
    ASSERT_NE(start, std::string::npos);
    const std::string line = bytes.substr(start, bytes.find('\0', start) - start) + " ";
    for (const std::string& part : flagCase.settings) {
      EXPECT_TRUE(Contains(line, part)) << part << " not in " << line;
    }
  }
}

// HEVC in an MP4 that players accept (hvc1), with the spherical boxes, decoding
// cleanly to every picture.
TEST_F(ConvertQualityTest, HevcOutputIsMarkedAndDecodes) {
  const ProgramResult result = Convert(
      {"-q", "--codec", "hevc", "--crf", "28", "--threads", "2", "-o", "out.mp4", "clip.mp4"});
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  // libx265 keeps to the log's level, as the rest of the library log does.
  EXPECT_FALSE(Contains(result.standardError, "x265 [info]")) << result.standardError;
  EXPECT_EQ(FilesHere(), (std::set<std::string>{"clip.mp4", "out.mp4"}));
  // Its own settings line: the quality and the thread count reached it.
  const std::string bytes = FileBytes("out.mp4");
  const std::size_t start = bytes.find("x265 (build");
  ASSERT_NE(start, std::string::npos);
  const std::string settings = bytes.substr(start, bytes.find('\0', start) - start) + " ";
  EXPECT_TRUE(Contains(settings, " crf=28.0 ")) << settings;
  EXPECT_TRUE(Contains(settings, " numa-pools=2 ")) << settings;

  EXPECT_EQ(
      ProbeVideo("out.mp4", "stream=codec_name,codec_tag_string,width,height,nb_read_packets"),
      "codec_name=hevc\ncodec_tag_string=hvc1\nwidth=502\nheight=240\n"
      "nb_read_packets=6\n");
  const std::string sideData = ProbeVideo("out.mp4", "stream_side_data");
  EXPECT_TRUE(Contains(sideData, "side_data_type=Spherical Mapping\n")) << sideData;
  EXPECT_TRUE(Contains(sideData, "projection=equirectangular\n")) << sideData;
  EXPECT_TRUE(Contains(sideData, "side_data_type=Stereo 3D\n")) << sideData;

  const ProgramResult decoded =
      RunProgram("ffmpeg", {"-v", "error", "-i", "out.mp4", "-f", "null", "-"});
  EXPECT_EQ(decoded.exitStatus, 0);
  EXPECT_EQ(decoded.standardError, "");
  const std::string frames =
      RunProgram("ffprobe",
                 {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                  "stream=nb_read_frames", "-of", "default=noprint_wrappers=1", "out.mp4"})
          .standardOutput;
  EXPECT_EQ(frames, "nb_read_frames=6\n");
}

}  // namespace
}  // namespace vistorb
