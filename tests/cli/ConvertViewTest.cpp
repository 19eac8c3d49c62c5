// SPDX-License-Identifier: GPL-3.0-or-later
// --pitch, --roll and --view flat against an independent reference: ffmpeg's v360
// filter applied to our own unturned canvas of the same picture (the preview's, which
// is exact), compared where both have picture. A flat video carries no spherical
// metadata; a moving view's first and last pictures are the fixed views of its first
// and last keys; a path that does not read is a usage error.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "conversion/Preview.h"
#include "tests/cli/RunConvert.h"
#include "tests/support/DecodeVideo.h"
#include "tests/support/ScratchDirectory.h"
#include "tools/SampleClip.h"

namespace vistorb {
namespace {

using testing::Contains;
using testing::Convert;
using testing::ProgramResult;
using testing::RunProgram;

// The clip's lens, radius 240 in a 640 x 480 picture: a strip of 1507 x 240 on a
// Cylinder canvas of 1506 x 720.
constexpr int kPictureRows = 480;
const cv::Size kCanvas(1506, 720);

std::string Number(double value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end);
}

// The canvas of a preview of that size: below the picture, centred on the sheet.
cv::Mat PreviewCanvas(const std::string& png, cv::Size size) {
  const cv::Mat sheet = testing::DecodeFirstPictureAsShown(png);
  if (sheet.rows != kPictureRows + size.height || sheet.cols < size.width) return {};
  return sheet(cv::Rect((sheet.cols - size.width) / 2, kPictureRows, size.width, size.height))
      .clone();
}

cv::Mat Picture(const cv::Mat& bgr) {
  cv::Mat grey;
  cv::transform(bgr, grey, cv::Matx13f(1.0f, 1.0f, 1.0f));
  return grey;
}

// PSNR over the pixels where both pictures have picture, a few pixels in from any
// edge of it (each resamples an edge its own way), and the share of such pixels.
struct Match {
  double psnr = 0.0;
  double compared = 0.0;
};

Match Compare(const cv::Mat& ours, const cv::Mat& reference) {
  if (ours.empty() || ours.size() != reference.size()) return {};
  cv::Mat both = (Picture(ours) > 0) & (Picture(reference) > 0);
  cv::erode(both, both, cv::Mat(), cv::Point(-1, -1), 3);
  const int pixels = cv::countNonZero(both);
  if (pixels == 0) return {};
  cv::Mat difference;
  cv::absdiff(ours, reference, difference);
  difference.convertTo(difference, CV_64FC3);
  cv::Mat squares = difference.mul(difference);
  squares.setTo(cv::Scalar::all(0.0), ~both);
  const cv::Scalar total = cv::sum(squares);
  const double meanSquare = (total[0] + total[1] + total[2]) / (3.0 * pixels);
  return {meanSquare > 0.0 ? 10.0 * std::log10(255.0 * 255.0 / meanSquare) : 99.0,
          static_cast<double>(pixels) / static_cast<double>(ours.total())};
}

struct ViewCase {
  const char* name;
  std::vector<std::string> ours;  // vistorb-convert's options
  std::string v360;               // v360's turn and projection
  // A reference the way our turn must not be: the signs turned round, or the turns
  // taken in the other order.
  std::string wrongV360;
  bool flat;
};

void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }

// A flat view of 640 x 360 with a horizontal field of 80 degrees.
const cv::Size kFlat(640, 360);
std::string FlatV360() {
  const double vertical =
      2.0 * std::atan(std::tan(40.0 * std::numbers::pi / 180.0) * 360.0 / 640.0);
  return "flat:w=640:h=360:h_fov=80:v_fov=" + Number(vertical * 180.0 / std::numbers::pi);
}

const ViewCase kViewCases[] = {
    {"Pitch", {"--pitch", "25"}, "e:pitch=25", "e:pitch=-25", false},
    {"Roll", {"--roll", "-30"}, "e:roll=-30", "e:roll=30", false},
    {"AllThree",
     {"--yaw", "40", "--pitch", "-20", "--roll", "35"},
     "e:yaw=40:pitch=-20:roll=35",
     "e:yaw=40:pitch=-20:roll=35:rorder=rpy",
     false},
    {"Flat",
     {"--view", "flat", "--size", "640x360", "--fov", "80", "--yaw", "-60", "--pitch", "10",
      "--roll", "5"},
     FlatV360() + ":yaw=-60:pitch=10:roll=5",
     FlatV360() + ":yaw=-60:pitch=-10:roll=-5",
     true},
};

class ViewClip : public ::testing::Test {
 protected:
  void SetUp() override {
    SampleClipOptions clip;
    clip.width = 640;
    clip.height = 480;
    clip.frameCount = 3;
    clip.audio = false;
    ASSERT_EQ(WriteSampleClip("clip.mp4", clip), "");
  }

  static ProgramResult Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"-q", "-y"});
    arguments.push_back("clip.mp4");
    return Convert(arguments);
  }

  testing::ScratchDirectory scratch_;
};

class ConvertViewTest : public ViewClip, public ::testing::WithParamInterface<ViewCase> {
 protected:
  // v360 (with its interpolation) on the png, written as reference.png. The canvas of
  // a flat view is first placed on the 2:1 panorama of its width as a photo's XMP
  // places it: the sphere as the lens saw it, pixels as tall in angle as wide.
  static cv::Mat Reference(const std::string& png, const std::string& v360, bool nearest,
                           bool flat) {
    std::string filter;
    if (flat) {
      const int fullHeight = kCanvas.width / 2;
      const long top = std::lround(fullHeight / 2.0 - kCanvas.height / 2.0);
      filter = "pad=" + std::to_string(kCanvas.width) + ":" + std::to_string(fullHeight) +
               ":0:" + std::to_string(top) + ",";
    }
    filter += "v360=e:" + v360 + ":interp=" + (nearest ? "near" : "line");
    const ProgramResult ran = RunProgram("ffmpeg", {"-v", "error", "-y", "-i", png, "-vf", filter,
                                                    "-pix_fmt", "rgb24", "reference.png"});
    EXPECT_EQ(ran.exitStatus, 0) << ran.standardError;
    return testing::DecodeFirstPictureAsShown("reference.png");
  }
};

// Each sampling is compared with v360's own on our canvas of the same sampling.
// Measured on this clip (sectors and rings of flat colour, so that every difference
// lies at an edge): nearest 34.6 to 35.0 dB, linear 44.4 to 45.3 dB; against the
// wrong sign or order 15 to 18 dB.
TEST_P(ConvertViewTest, MatchesFfmpegsTurnOfTheUnturnedCanvas) {
  const ViewCase& c = GetParam();
  const cv::Size size = c.flat ? kFlat : kCanvas;
  for (const bool nearest : {true, false}) {
    SCOPED_TRACE(nearest ? "nearest" : "linear");
    const std::string sampling = nearest ? "nearest" : "linear";
    ASSERT_EQ(Run({"--sampling", sampling, "--preview", "plain.png"}).exitStatus, 0);
    std::vector<std::string> turned = c.ours;
    turned.insert(turned.end(), {"--sampling", sampling, "--preview", "turned.png"});
    ASSERT_EQ(Run(turned).exitStatus, 0);
    const cv::Mat plain = PreviewCanvas("plain.png", kCanvas);
    const cv::Mat ours = PreviewCanvas("turned.png", size);
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(ours.empty());
    ASSERT_EQ(WritePng(plain, "plain-canvas.png"), "");

    const Match right = Compare(ours, Reference("plain-canvas.png", c.v360, nearest, c.flat));
    const Match wrong = Compare(ours, Reference("plain-canvas.png", c.wrongV360, nearest, c.flat));
    EXPECT_GT(right.compared, 0.25);
    EXPECT_GT(right.psnr, nearest ? 32.0 : 41.0);
    EXPECT_LT(wrong.psnr, right.psnr - 10.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Views, ConvertViewTest, ::testing::ValuesIn(kViewCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The MP4's top-level boxes in their order.
std::vector<std::string> TopLevelBoxes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::string> boxes;
  for (;;) {
    unsigned char header[8];
    if (!file.read(reinterpret_cast<char*>(header), sizeof header)) break;
    std::uint64_t size =
        (std::uint64_t{header[0]} << 24) | (header[1] << 16) | (header[2] << 8) | header[3];
    boxes.emplace_back(reinterpret_cast<const char*>(header + 4), 4);
    if (size == 1) {
      unsigned char large[8];
      if (!file.read(reinterpret_cast<char*>(large), sizeof large)) break;
      size = 0;
      for (const unsigned char byte : large) size = (size << 8) | byte;
      file.seekg(static_cast<std::streamoff>(size - 16), std::ios::cur);
    } else if (size < 8) {
      break;
    } else {
      file.seekg(static_cast<std::streamoff>(size - 8), std::ios::cur);
    }
  }
  return boxes;
}

// An ordinary video: its size, no spherical metadata (ffprobe shows none), its index
// before its media as the metadata step would have put it, and the preview's picture.
TEST_F(ViewClip, FlatVideoIsAnOrdinaryVideo) {
  const std::vector<std::string> view = {"--view", "flat", "--size", "320x180", "--yaw", "100"};
  std::vector<std::string> convert = view;
  convert.insert(convert.end(), {"-o", "flat.mp4"});
  ASSERT_EQ(Run(convert).exitStatus, 0);
  std::vector<std::string> preview = view;
  preview.insert(preview.end(), {"--preview", "flat.png"});
  ASSERT_EQ(Run(preview).exitStatus, 0);

  const ProgramResult probe = RunProgram("ffprobe", {"-v", "error", "-select_streams", "v:0",
                                                     "-show_streams", "-of", "flat", "flat.mp4"});
  ASSERT_EQ(probe.exitStatus, 0) << probe.standardError;
  EXPECT_TRUE(Contains(probe.standardOutput, "width=320\n"));
  EXPECT_TRUE(Contains(probe.standardOutput, "height=180\n"));
  EXPECT_FALSE(Contains(probe.standardOutput, "Spherical")) << probe.standardOutput;
  const std::vector<std::string> boxes = TopLevelBoxes("flat.mp4");
  const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
  const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
  ASSERT_NE(moov, boxes.end());
  ASSERT_NE(mdat, boxes.end());
  EXPECT_LT(moov, mdat);
  EXPECT_GT(Compare(testing::DecodeFirstPictureAsShown("flat.mp4"),
                    PreviewCanvas("flat.png", cv::Size(320, 180)))
                .psnr,
            30.0);
}

// Lossless (--crf 0), the pictures are what the engine wrote: the first is the fixed
// view of the first key, the last (after the last key) that of the last, the one
// between them neither.
TEST_F(ViewClip, PathStartsAndEndsOnItsKeysViews) {
  std::ofstream("keys.txt") << "# 30 pictures a second: the keys span the first two\n"
                               "0     -30  10 0  70\n"
                               "0.05  >60  -5 10 100\n";
  const std::vector<std::string> common = {"--view", "flat", "--size",    "160x90",
                                           "--crf",  "0",    "--threads", "1"};
  const auto run = [&](std::vector<std::string> options, const std::string& output) {
    options.insert(options.begin(), common.begin(), common.end());
    options.insert(options.end(), {"-o", output});
    return Run(options).exitStatus;
  };
  ASSERT_EQ(run({"--view-path", "keys.txt"}, "path.mp4"), 0);
  ASSERT_EQ(run({"--yaw", "-30", "--pitch", "10", "--fov", "70"}, "first.mp4"), 0);
  ASSERT_EQ(run({"--yaw", "60", "--pitch", "-5", "--roll", "10", "--fov", "100"}, "last.mp4"), 0);
  const std::vector<testing::DecodedPicture> path = testing::DecodeFirstPictures("path.mp4", 3);
  const std::vector<testing::DecodedPicture> first = testing::DecodeFirstPictures("first.mp4", 3);
  const std::vector<testing::DecodedPicture> last = testing::DecodeFirstPictures("last.mp4", 3);
  ASSERT_EQ(path.size(), 3u);
  ASSERT_EQ(first.size(), 3u);
  ASSERT_EQ(last.size(), 3u);
  const auto same = [](const testing::DecodedPicture& a, const testing::DecodedPicture& b) {
    return a.luma == b.luma && a.blueDifference == b.blueDifference &&
           a.redDifference == b.redDifference;
  };
  EXPECT_TRUE(same(path[0], first[0]));
  EXPECT_TRUE(same(path[2], last[2]));
  EXPECT_FALSE(same(path[1], first[1]));
  EXPECT_FALSE(same(path[1], last[1]));
}

TEST_F(ViewClip, PathThatDoesNotReadIsAUsageError) {
  std::ofstream("keys.txt") << "0 0 0 0 90\n1 10 0 0 200\n";
  const ProgramResult ran = Run({"--view", "flat", "--view-path", "keys.txt"});
  EXPECT_EQ(ran.exitStatus, 2);
  EXPECT_TRUE(
      Contains(ran.standardError, "keys.txt: line 2: FOV needs degrees from 1 to 150, not '200'"))
      << ran.standardError;
}

}  // namespace
}  // namespace vistorb
