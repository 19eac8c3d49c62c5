// The lens and quality options of a conversion on an off-centre clip: a lens placed
// by hand or fitted, one that does not fit, the preview, and the encoder's rate and
// preset as the encoder's own settings line in the file tells them.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "tests/support/DecodeVideo.h"
#include "tests/support/RecordingWindowServices.h"
#include "tests/support/ScratchDirectory.h"
#include "tools/SampleClip.h"
#include "transcode/ConvertVideo.h"
#include "unwarp/LensDetection.h"
#include "unwarp/UnwarpEngine.h"

namespace vistorb {
namespace {

using testing::DecodeVideoAsBgr;
using testing::RecordingWindowServices;
using testing::ScratchDirectory;

// A lens of radius 80 centred at (110, 100) of a 320 x 240 picture: the detection's
// pull toward the frame centre moves it by a good part of its radius.
constexpr int kCentreX = 110;
constexpr int kCentreY = 100;
constexpr int kRadius = 80;
const cv::Rect kLensSquare(kCentreX - kRadius, kCentreY - kRadius, 2 * kRadius, 2 * kRadius);

LensPlacement ManualLens(double x, double y, double radius) {
  return {.mode = LensPlacement::Mode::Manual, .centreX = x, .centreY = y, .radius = radius};
}

double MeanDifference(const cv::Mat& first, const cv::Mat& second) {
  const cv::Scalar mean = cv::mean(cv::abs(first - second));
  return (mean[0] + mean[1] + mean[2]) / 3.0;
}

// What an engine made from this square gives for the picture.
cv::Mat UnwrapWithSquare(const cv::Mat& picture, const cv::Rect& square) {
  const auto engine = CreateUnwarpEngine(picture, square, 0.0f, false);
  cv::Mat canvas;
  EXPECT_EQ(engine->UnwarpFrame(picture, canvas), UnwarpResult::Ok);
  return canvas.clone();
}

std::string FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The encoder's own line of settings, which x264 writes into the stream.
std::string EncoderSettings(const std::string& path) {
  const std::string bytes = FileBytes(path);
  const std::size_t start = bytes.find("options: ");
  if (start == std::string::npos) return {};
  return bytes.substr(start, bytes.find('\0', start) - start) + " ";
}

class LensAndQualityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SampleClipOptions clip;
    clip.lensCentreX = kCentreX;
    clip.lensCentreY = kCentreY;
    clip.lensRadius = kRadius;
    clip.frameCount = 6;
    clip.audio = false;
    ASSERT_EQ(WriteSampleClip(input_, clip), "");
    const std::vector<cv::Mat> pictures = DecodeVideoAsBgr(input_);
    ASSERT_FALSE(pictures.empty());
    firstPicture_ = pictures.front();
  }

  TranscodeResult Convert(const TranscodeOptions& options, const std::string& output) {
    return ConvertVideo(input_, output, window_, settings_, options);
  }

  ScratchDirectory scratch_;
  const std::string input_ = scratch_.Path("off-centre.mp4");
  cv::Mat firstPicture_;
  RecordingWindowServices window_;
  SharedSettings settings_;
};

// The first output picture is the unwrap of the lens square the options name, not
// of the square the detection pulls toward the centre.
TEST_F(LensAndQualityTest, UnwrapsTheLensWhereTheOptionsPutIt) {
  const cv::Mat expected = UnwrapWithSquare(firstPicture_, kLensSquare);
  const cv::Mat pulled = UnwrapWithSquare(firstPicture_, DetectLensSquare(firstPicture_));
  ASSERT_EQ(pulled.size(), expected.size());
  // The clip tells the two apart.
  ASSERT_GT(MeanDifference(pulled, expected), 15.0);

  struct Case {
    const char* name;
    LensPlacement lens;
  } cases[] = {
      {"by hand", ManualLens(kCentreX, kCentreY, kRadius)},
      {"by hand, rounded to whole pixels", ManualLens(110.4, 99.6, 79.5)},
      {"fitted", {.mode = LensPlacement::Mode::Fit}},
  };
  for (const Case& lensCase : cases) {
    SCOPED_TRACE(lensCase.name);
    const std::string output = scratch_.Path("out.mp4");
    TranscodeOptions options;
    options.lens = lensCase.lens;
    ASSERT_EQ(Convert(options, output), TranscodeResult::Succeeded);
    const std::vector<cv::Mat> pictures = DecodeVideoAsBgr(output);
    ASSERT_FALSE(pictures.empty());
    ASSERT_EQ(pictures.front().size(), expected.size());
    // What the encoder loses, and no more.
    EXPECT_LT(MeanDifference(pictures.front(), expected), 4.0);
    std::filesystem::remove(output);
  }
}

TEST_F(LensAndQualityTest, FitFindsTheLensOwnCentreAndRadius) {
  const cv::Rect square = FitLensSquare(firstPicture_);
  EXPECT_NEAR(square.x + square.width / 2, kCentreX, 2);
  EXPECT_NEAR(square.y + square.height / 2, kCentreY, 2);
  EXPECT_NEAR(square.width / 2, kRadius, 2);
}

TEST_F(LensAndQualityTest, RefusesALensThatDoesNotFitBeforeAnyOutput) {
  struct Case {
    LensPlacement lens;
    const char* message;
  } cases[] = {
      {ManualLens(300, 100, 80),
       "The lens circle at 300,100 with radius 80 does not fit in the 320 x 240 picture."},
      {ManualLens(110, 30, 40),
       "The lens circle at 110,30 with radius 40 does not fit in the 320 x 240 picture."},
      {ManualLens(160, 120, 121),
       "The lens circle at 160,120 with radius 121 does not fit in the 320 x 240 picture."},
  };
  for (const Case& lensCase : cases) {
    SCOPED_TRACE(lensCase.message);
    RecordingWindowServices window;
    TranscodeOptions options;
    options.lens = lensCase.lens;
    const std::string output = scratch_.Path("out.mp4");
    EXPECT_EQ(ConvertVideo(input_, output, window, settings_, options),
              TranscodeResult::LensOutsidePicture);
    EXPECT_EQ(window.messages(), std::vector<std::string>{lensCase.message});
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_TRUE(window.openEnabled());
  }
}

// The lens circle and square on the first picture, above its unwrap; nothing else.
TEST_F(LensAndQualityTest, PreviewShowsTheLensAboveItsUnwrap) {
  const std::string png = scratch_.Path("look.png");
  TranscodeOptions options;
  options.lens = ManualLens(kCentreX, kCentreY, kRadius);
  ASSERT_EQ(WritePreview(input_, png, window_, settings_, options), TranscodeResult::Succeeded);
  EXPECT_EQ(window_.messages(), std::vector<std::string>{});
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch_.path()),
                          std::filesystem::directory_iterator()),
            2);

  const std::vector<cv::Mat> decoded = DecodeVideoAsBgr(png);
  ASSERT_EQ(decoded.size(), 1u);
  const cv::Mat& preview = decoded.front();
  const cv::Mat canvas = UnwrapWithSquare(firstPicture_, kLensSquare);
  // Canvas 502 x 240 (strip 502 x 80 in the middle third) below the 320 x 240 picture.
  ASSERT_EQ(preview.cols, std::max(canvas.cols, firstPicture_.cols));
  ASSERT_EQ(preview.rows, firstPicture_.rows + canvas.rows);
  const int pictureLeft = (preview.cols - firstPicture_.cols) / 2;
  const int canvasLeft = (preview.cols - canvas.cols) / 2;
  EXPECT_LT(
      MeanDifference(preview(cv::Rect(canvasLeft, firstPicture_.rows, canvas.cols, canvas.rows)),
                     canvas),
      1.0);

  // Every pixel changed from the picture lies on the circle, the square or the mark
  // of the centre, and the circle is drawn all the way round.
  const cv::Mat top = preview(cv::Rect(pictureLeft, 0, firstPicture_.cols, firstPicture_.rows));
  const auto changed = [&](int x, int y) {
    const cv::Vec3b a = top.at<cv::Vec3b>(y, x);
    const cv::Vec3b b = firstPicture_.at<cv::Vec3b>(y, x);
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 60;
  };
  for (int y = 0; y < top.rows; ++y) {
    for (int x = 0; x < top.cols; ++x) {
      if (!changed(x, y)) continue;
      const double fromCentre = std::hypot(x - kCentreX, y - kCentreY);
      const bool onCircle = std::abs(fromCentre - kRadius) <= 2.0;
      const bool onSquare =
          (std::abs(x - kLensSquare.x) <= 2 || std::abs(x - kLensSquare.br().x) <= 2 ||
           std::abs(y - kLensSquare.y) <= 2 || std::abs(y - kLensSquare.br().y) <= 2) &&
          kLensSquare.x - 2 <= x && x <= kLensSquare.br().x + 2 && kLensSquare.y - 2 <= y &&
          y <= kLensSquare.br().y + 2;
      const bool onMark = fromCentre <= 6.0;
      EXPECT_TRUE(onCircle || onSquare || onMark) << "changed at " << x << "," << y;
    }
  }
  for (int degrees = 0; degrees < 360; degrees += 15) {
    const double angle = degrees * CV_PI / 180.0;
    const int x = static_cast<int>(std::lround(kCentreX + kRadius * std::cos(angle)));
    const int y = static_cast<int>(std::lround(kCentreY - kRadius * std::sin(angle)));
    bool drawn = false;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) drawn = drawn || changed(x + dx, y + dy);
    }
    EXPECT_TRUE(drawn) << "circle missing at " << degrees << " degrees";
  }
}

TEST_F(LensAndQualityTest, PreviewOfALensThatDoesNotFitWritesNothing) {
  const std::string png = scratch_.Path("look.png");
  TranscodeOptions options;
  options.lens = ManualLens(300, 100, 80);
  EXPECT_EQ(WritePreview(input_, png, window_, settings_, options),
            TranscodeResult::LensOutsidePicture);
  EXPECT_FALSE(std::filesystem::exists(png));
}

// The rate and the preset reach the encoder; everything else stays the window's.
TEST_F(LensAndQualityTest, RateAndPresetReachTheEncoder) {
  // The window's parameters, in x264's words.
  const std::vector<std::string> window = {" qcomp=0.00 ", " qpmin=10 ", " qpmax=30 ", " qpstep=4 ",
                                           " threads=1 "};
  struct Case {
    const char* name;
    std::optional<double> crf;
    std::int64_t bitRate;
    const char* preset;
    std::vector<std::string> expected;
  } cases[] = {
      {"defaults", std::nullopt, 0, "", {" rc=abr ", " subme=7 ", " me=hex "}},
      {"constant quality", 20.0, 0, "", {" rc=crf ", " crf=20.0 "}},
      {"constant quality, fraction", 26.5, 0, "", {" rc=crf ", " crf=26.5 "}},
      {"bit rate", std::nullopt, 300000, "", {" rc=abr ", " bitrate=300 "}},
      {"fastest preset", std::nullopt, 0, "ultrafast", {" subme=0 ", " me=dia ", " cabac=0 "}},
      // x264 keeps the window's search range only for its wider searches.
      {"slowest preset",
       18.0,
       0,
       "veryslow",
       {" subme=10 ", " me=umh ", " crf=18.0 ", " me_range=32 "}},
  };
  for (const Case& rateCase : cases) {
    SCOPED_TRACE(rateCase.name);
    TranscodeOptions options;
    options.crf = rateCase.crf;
    options.bitRate = rateCase.bitRate;
    options.encoderPreset = rateCase.preset;
    const std::string output = scratch_.Path("out.mp4");
    ASSERT_EQ(Convert(options, output), TranscodeResult::Succeeded);
    const std::string settings = EncoderSettings(output);
    ASSERT_FALSE(settings.empty());
    for (const std::string& part : rateCase.expected) {
      EXPECT_NE(settings.find(part), std::string::npos) << part << " not in " << settings;
    }
    for (const std::string& part : window) {
      EXPECT_NE(settings.find(part), std::string::npos) << part << " not in " << settings;
    }
    std::filesystem::remove(output);
  }
}

// The encoder's own preset, asked for by name, changes nothing: no option given
// passes nothing to the encoder.
TEST_F(LensAndQualityTest, TheEncodersDefaultPresetGivesTheSameFile) {
  TranscodeOptions medium;
  medium.encoderPreset = "medium";
  ASSERT_EQ(Convert({}, scratch_.Path("default.mp4")), TranscodeResult::Succeeded);
  ASSERT_EQ(Convert(medium, scratch_.Path("medium.mp4")), TranscodeResult::Succeeded);
  EXPECT_EQ(FileBytes(scratch_.Path("default.mp4")), FileBytes(scratch_.Path("medium.mp4")));
}

}  // namespace
}  // namespace vistorb
