// SPDX-License-Identifier: GPL-3.0-or-later
// vistorb-convert's lens and encoder options on a clip whose lens sits off the
// picture's centre.
#include <gtest/gtest.h>

#include <filesystem>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "picture/UnwarpStep.h"
#include "tests/cli/RunConvert.h"
#include "tests/support/DecodeVideo.h"
#include "tests/support/ScratchDirectory.h"
#include "tools/SampleClip.h"

namespace vistorb {
namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::Convert;
using testing::ProgramResult;
using testing::RunProgram;

// ffprobe's value of one entry of the first video stream ("width", "codec_tag_string").
std::string VideoEntry(const std::string& path, const std::string& entry) {
  const ProgramResult probe =
      RunProgram("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                             "stream=" + entry, "-of", "default=nw=1:nk=1", path});
  std::string value = probe.standardOutput;
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

// The mean difference per channel value of two pictures of one size.
double MeanDifference(const cv::Mat& first, const cv::Mat& second) {
  if (first.size() != second.size()) return 255.0;
  return cv::norm(first, second, cv::NORM_L1) / static_cast<double>(first.total() * 3);
}

// A disc of radius 200 around (300, 280) in an 800 x 600 picture: detection pulls
// its square 38 % toward the picture's centre, to (138, 87); the disc's own square
// is (100, 80, 400, 400).
class ConvertLensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SampleClipOptions clip;
    clip.width = 800;
    clip.height = 600;
    clip.lensCentreX = 300;
    clip.lensCentreY = 280;
    clip.lensRadius = 200;
    clip.frameCount = 6;
    ASSERT_EQ(WriteSampleClip("off.mp4", clip), "");
  }

  // The engine's canvas of the clip's first picture with the lens in this square.
  static cv::Mat ExpectedCanvas(const cv::Rect& square, Sampling sampling = Sampling::Nearest) {
    const std::vector<cv::Mat> pictures = testing::DecodeVideoAsBgr("off.mp4");
    if (pictures.empty()) return {};
    UnwarpStep unwarp;
    UnwarpChoice choice;
    choice.lens.kind = LensChoice::Kind::Given;
    choice.lens.square = square;
    choice.sampling = sampling;
    if (!unwarp.MakeEngine(pictures.front(), ConversionSettings{}, choice)) return {};
    unwarp.MakeCanvas();
    const cv::Mat* canvas = unwarp.Unwarp(pictures.front());
    return canvas == nullptr ? cv::Mat() : canvas->clone();
  }

  static cv::Mat FirstPicture(const std::string& path) {
    const std::vector<cv::Mat> pictures = testing::DecodeVideoAsBgr(path);
    return pictures.empty() ? cv::Mat() : pictures.front();
  }

  testing::ScratchDirectory scratch_;
};

// The hand-placed lens is unwrapped as the engine unwraps that square; fitting
// finds the same square on this clip; detection does not.
TEST_F(ConvertLensTest, HandPlacedAndFittedLensAreUnwrappedAroundTheDisc) {
  const cv::Mat expected = ExpectedCanvas(cv::Rect(100, 80, 400, 400));
  ASSERT_FALSE(expected.empty());

  const ProgramResult given = Convert({"--lens", "300,280,200", "-o", "given.mp4", "off.mp4"});
  const ProgramResult fitted = Convert({"--lens=fit", "-o", "fit.mp4", "off.mp4"});
  const ProgramResult detected = Convert({"-o", "detected.mp4", "off.mp4"});

  ASSERT_EQ(given.exitStatus, 0) << given.standardError;
  ASSERT_EQ(fitted.exitStatus, 0) << fitted.standardError;
  ASSERT_EQ(detected.exitStatus, 0) << detected.standardError;
  const double givenDifference = MeanDifference(FirstPicture("given.mp4"), expected);
  const double detectedDifference = MeanDifference(FirstPicture("detected.mp4"), expected);
  EXPECT_LT(givenDifference, 3.0);
  EXPECT_GT(detectedDifference, 4 * givenDifference + 5.0);
  EXPECT_EQ(testing::ReadFile("fit.mp4"), testing::ReadFile("given.mp4"));
  // Decimals are rounded to whole pixels.
  ASSERT_EQ(Convert({"--lens", "299.6,280.4,199.5", "-o", "rounded.mp4", "off.mp4"}).exitStatus, 0);
  EXPECT_EQ(testing::ReadFile("rounded.mp4"), testing::ReadFile("given.mp4"));
}

TEST_F(ConvertLensTest, CircleOutsideThePictureIsAUsageError) {
  const struct Case {
    const char* lens;
    const char* reason;
  } cases[] = {
      {"700,280,200",
       "--lens 700,280,200: the circle of radius 200 around (700, 280) does not "
       "fit in the 800 x 600 picture of off.mp4\n"},
      {"199,300,200", "around (199, 300) does not fit"},
      {"400,300,301", "radius 301 around (400, 300) does not fit"},
      {"400,300,0", "--lens needs X,Y,R (the centre and radius in pixels) or fit, not '400,300,0'"},
  };
  for (const Case& lensCase : cases) {
    SCOPED_TRACE(lensCase.lens);
    const ProgramResult result = Convert({"--lens", lensCase.lens, "off.mp4"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_TRUE(Contains(result.standardError, lensCase.reason)) << result.standardError;
    EXPECT_FALSE(fs::exists("Vistorb.mp4"));
  }
  // The largest circle that fits, touching two sides, is taken.
  EXPECT_EQ(Convert({"--lens", "300,300,300", "off.mp4"}).exitStatus, 0);
}

// With two video streams, the circle is checked against the stream that is
// converted (the last, 320 x 240 here), not against the first.
TEST_F(ConvertLensTest, CircleIsCheckedAgainstTheConvertedStream) {
  SampleClipOptions large;
  large.width = 640;
  large.height = 480;
  large.frameCount = 6;
  ASSERT_EQ(WriteSampleClip("large.mp4", large), "");
  SampleClipOptions small;
  small.frameCount = 6;
  ASSERT_EQ(WriteSampleClip("small.mp4", small), "");
  const ProgramResult joined =
      RunProgram("ffmpeg", {"-v", "error", "-i", "large.mp4", "-i", "small.mp4", "-map", "0:v",
                            "-map", "1:v", "-c", "copy", "two.mp4"});
  ASSERT_EQ(joined.exitStatus, 0) << joined.standardError;

  const ProgramResult outside = Convert({"--lens", "320,240,200", "two.mp4"});
  EXPECT_EQ(outside.exitStatus, 2);
  EXPECT_TRUE(Contains(outside.standardError, "does not fit in the 320 x 240 picture of two.mp4"))
      << outside.standardError;
  EXPECT_FALSE(fs::exists("Vistorb.mp4"));

  const ProgramResult inside = Convert({"--lens", "160,120,100", "two.mp4"});
  EXPECT_EQ(inside.exitStatus, 0) << inside.standardError;
  // The converted stream comes second, after the first one's copy.
  const ProgramResult heights =
      RunProgram("ffprobe", {"-v", "error", "-select_streams", "v", "-show_entries",
                             "stream=height", "-of", "default=nw=1:nk=1", "Vistorb.mp4"});
  EXPECT_EQ(heights.standardOutput, "480\n300\n");
}

// The preview: the picture (800 x 600) with the lens drawn on it above the canvas
// (1256 x 600 for radius 200), and no video, no intermediate file.
TEST_F(ConvertLensTest, PreviewWritesOnlyAPng) {
  const ProgramResult result = Convert({"--preview", "look.png", "--lens", "fit", "off.mp4"});

  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(result.standardError, "Preview of off.mp4 -> look.png\n");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"look.png", "off.mp4"}));
  EXPECT_EQ(VideoEntry("look.png", "codec_name"), "png");
  const std::vector<cv::Mat> sheets = testing::DecodeVideoAsBgr("look.png");
  ASSERT_EQ(sheets.size(), 1u);
  const cv::Mat& sheet = sheets.front();
  ASSERT_EQ(sheet.size(), cv::Size(1256, 1200));
  // The picture is centred: 228 columns on each side. The circle passes through the
  // disc's rightmost point, the square's side through its top left corner.
  const cv::Vec3b circle = sheet.at<cv::Vec3b>(280, 228 + 500);
  EXPECT_GT(circle[1], 200);
  EXPECT_LT(circle[2], 80);
  const cv::Vec3b corner = sheet.at<cv::Vec3b>(80, 228 + 100);
  EXPECT_GT(corner[2], 200);
  EXPECT_LT(corner[1], 80);
  // Below the picture, the canvas as a conversion writes it.
  const cv::Mat expected = ExpectedCanvas(cv::Rect(100, 80, 400, 400));
  EXPECT_LT(MeanDifference(sheet(cv::Rect(0, 600, 1256, 600)), expected), 1.0);

  const ProgramResult again = Convert({"--preview", "look.png", "off.mp4"});
  EXPECT_EQ(again.exitStatus, 1);
  EXPECT_TRUE(Contains(again.standardError, "look.png: already exists"));
}

// The PNG is an output like any other: never the input, never a folder, even with -y.
// The preview is made as the conversion would make its canvas: with its sampling too.
TEST_F(ConvertLensTest, PreviewFollowsTheSampling) {
  ASSERT_EQ(Convert({"--preview", "nearest.png", "--lens=fit", "off.mp4"}).exitStatus, 0);
  const ProgramResult linear =
      Convert({"--preview", "linear.png", "--lens=fit", "--sampling=linear", "off.mp4"});
  ASSERT_EQ(linear.exitStatus, 0) << linear.standardError;

  EXPECT_NE(testing::ReadFile("linear.png"), testing::ReadFile("nearest.png"));
  const std::vector<cv::Mat> sheets = testing::DecodeVideoAsBgr("linear.png");
  ASSERT_EQ(sheets.size(), 1u);
  const cv::Mat canvas = sheets.front()(cv::Rect(0, 600, 1256, 600));
  const cv::Rect square(100, 80, 400, 400);
  EXPECT_EQ(MeanDifference(canvas, ExpectedCanvas(square, Sampling::Linear)), 0.0);
  EXPECT_GT(MeanDifference(canvas, ExpectedCanvas(square, Sampling::Nearest)), 0.0);
}

TEST_F(ConvertLensTest, PreviewNeverReplacesTheInputOrAFolder) {
  fs::create_directory("folder.png");
  const std::string input = testing::ReadFile("off.mp4");
  const struct Case {
    const char* preview;
    int exitStatus;
    const char* reason;
  } cases[] = {
      {"off.mp4", 2, "the preview 'off.mp4' would replace the input 'off.mp4'\n"},
      {"./off.mp4", 2, "the preview './off.mp4' would replace the input 'off.mp4'\n"},
      {"folder.png", 1, "folder.png: not a regular file\n"},
  };
  for (const Case& previewCase : cases) {
    SCOPED_TRACE(previewCase.preview);
    const ProgramResult result = Convert({"-y", "--preview", previewCase.preview, "off.mp4"});
    EXPECT_EQ(result.exitStatus, previewCase.exitStatus);
    EXPECT_TRUE(Contains(result.standardError, previewCase.reason)) << result.standardError;
    EXPECT_EQ(testing::ReadFile("off.mp4"), input);
    EXPECT_TRUE(fs::is_directory("folder.png"));
    EXPECT_TRUE(fs::is_empty("folder.png"));
  }
}

// The encoder options, as x264 states its settings in the verbose log.
TEST_F(ConvertLensTest, EncoderOptionsReachTheEncoder) {
  const struct Case {
    std::vector<std::string> options;
    std::vector<const char*> settings;
  } cases[] = {
      {{}, {"cabac=1", "rc=abr", "qcomp=0.00", "qpmin=10", "qpmax=30", "qpstep=4"}},
      // Constant quality under the encoder's own quantiser limits.
      {{"--crf", "18"}, {"rc=crf", "crf=18.0", "cabac=1", "qcomp=0.60", "qpmin=0", "qpmax=69"}},
      {{"--preset", "ultrafast"}, {"cabac=0", "rc=abr"}},
      // A bit rate under the encoder's own quantiser limits too.
      {{"--bitrate=2M"}, {"rc=abr", "bitrate=2000 ", "qcomp=0.60", "qpmin=0", "qpmax=69"}},
      {{"--crf=30", "--preset=veryslow"}, {"crf=30.0", "subme=10"}},
  };
  for (const Case& encoderCase : cases) {
    SCOPED_TRACE(::testing::PrintToString(encoderCase.options));
    std::vector<std::string> arguments = encoderCase.options;
    arguments.insert(arguments.end(), {"-v", "-y", "-o", "out.mp4", "off.mp4"});
    const ProgramResult result = Convert(arguments);
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    for (const char* setting : encoderCase.settings) {
      EXPECT_TRUE(Contains(result.standardError, std::string(" ") + setting)) << setting;
    }
  }
}

// A higher CRF gives a smaller file, over the whole range.
TEST_F(ConvertLensTest, ConstantQualitySetsTheSize) {
  std::vector<std::uintmax_t> sizes;
  for (const char* crf : {"10", "25", "40"}) {
    const std::string output = std::string("crf-") + crf + ".mp4";
    ASSERT_EQ(Convert({"--crf", crf, "-o", output, "off.mp4"}).exitStatus, 0) << crf;
    sizes.push_back(fs::file_size(output));
  }
  EXPECT_GT(sizes[0], sizes[1] * 5 / 4);
  EXPECT_GT(sizes[1], sizes[2] * 5 / 4);
}

// A lower bit rate gives a smaller file, below the rate the window's quantisers need too.
// One encoder thread: on a clip of a few pictures, frame threads have encoded most of
// them before the rate control has seen the size of one.
TEST_F(ConvertLensTest, BitRateSetsTheSize) {
  std::vector<std::uintmax_t> sizes;
  for (const char* rate : {"1600k", "400k", "100k"}) {
    const std::string output = std::string("rate-") + rate + ".mp4";
    ASSERT_EQ(Convert({"--threads=1", "--bitrate", rate, "-o", output, "off.mp4"}).exitStatus, 0)
        << rate;
    sizes.push_back(fs::file_size(output));
  }
  EXPECT_GT(sizes[0], sizes[1] * 5 / 4);
  EXPECT_GT(sizes[1], sizes[2] * 5 / 4);
}

TEST_F(ConvertLensTest, HevcIsMarkedSpherical) {
  const ProgramResult result = Convert({"--codec", "hevc", "-o", "hevc.mp4", "off.mp4"});

  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_FALSE(Contains(result.standardError, "[info]")) << "x265's own log is kept back";
  EXPECT_EQ(VideoEntry("hevc.mp4", "codec_name"), "hevc");
  EXPECT_EQ(VideoEntry("hevc.mp4", "codec_tag_string"), "hvc1");
  EXPECT_EQ(VideoEntry("hevc.mp4", "width"), "1256");
  const ProgramResult probe =
      RunProgram("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_streams", "hevc.mp4"});
  EXPECT_TRUE(Contains(probe.standardOutput, "side_data_type=Spherical Mapping\n"));
  EXPECT_TRUE(Contains(probe.standardOutput, "projection=equirectangular\n"));
  EXPECT_EQ(testing::DecodeVideoAsBgr("hevc.mp4").size(), 6u);
}

// libx265 takes neither the thread count nor the log's level from the codec
// context: both reach it, as its own settings line in the stream and a quiet run tell.
TEST_F(ConvertLensTest, HevcKeepsToTheThreadsAndTheLog) {
  const struct Case {
    std::vector<std::string> options;
    const char* pools;  // in x265's settings
    bool quiet;         // errors only: nothing at all on a good run
  } cases[] = {
      {{"--threads", "2"}, " numa-pools=2 ", false},
      {{"--threads=1", "-q"}, " numa-pools=1 ", true},
  };
  for (const Case& hevcCase : cases) {
    SCOPED_TRACE(::testing::PrintToString(hevcCase.options));
    std::vector<std::string> arguments = hevcCase.options;
    arguments.insert(arguments.end(), {"--codec", "hevc", "-y", "-o", "hevc.mp4", "off.mp4"});
    const ProgramResult result = Convert(arguments);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_FALSE(Contains(result.standardError, "x265 [info]")) << result.standardError;
    // x265 warns of an 800 x 600 picture, as a warning of the library log.
    if (hevcCase.quiet) {
      EXPECT_EQ(result.standardError, "");
    }
    const std::string bytes = testing::ReadFile("hevc.mp4");
    const std::size_t start = bytes.find("x265 (build");
    ASSERT_NE(start, std::string::npos);
    const std::string settings = bytes.substr(start, bytes.find('\0', start) - start) + " ";
    EXPECT_TRUE(Contains(settings, hevcCase.pools)) << settings;
  }
}

}  // namespace
}  // namespace vistorb
