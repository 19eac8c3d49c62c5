// SPDX-License-Identifier: GPL-3.0-or-later
// Our outputs in a real 360 viewer, as a person sees them: vistorb-convert's photo
// spheres and video in Photo Sphere Viewer, in Debian's chromium (headless, WebGL
// drawn by SwiftShader), screenshotted straight ahead, turned right by 90 degrees and
// looking behind at the seam, and each screenshot compared with the view that the
// canvas itself says a person should get: a rectilinear view of the equirectangular
// canvas, as wide as the full circle, with pixels as tall in angle as they are wide
// and the middle of the strip (found in the canvas's own pixels) on the horizon.
// The viewer must say nothing: a warning (a panorama that is not 2:1, a crop outside
// it) fails the case.
//
// Screenshots and the expected views stay in the test's folder of the build tree
// (build/tests/viewer/CASE-VIEW.png and CASE-VIEW-expected.png), the files they were
// made from in build/tests/viewer/CASE/.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <opencv2/imgproc.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "conversion/Preview.h"
#include "tests/cli/RunProgram.h"
#include "tests/support/DecodeVideo.h"
#include "tests/support/StripRows.h"

namespace vistorb::testing {
namespace {

namespace fs = std::filesystem;

// The viewer's window and its vertical field of view.
constexpr int kViewWidth = 800;
constexpr int kViewHeight = 600;
constexpr double kFovDegrees = 90.0;

struct View {
  const char* name;
  double yawDegrees;  // to the right
  double pitchDegrees;
};

constexpr View kViews[] = {{"ahead", 0.0, 0.0}, {"right", 90.0, 0.0}, {"behind", 180.0, 0.0}};

// A screenshot matches its expected view when the mean absolute difference over every
// pixel and channel stays below this many levels. Measured on these scenes: 0.2 to 1.5
// levels for every view as it should be (JPEG and H.264 coding, the viewer's texture
// filtering against ours); a horizon 1 degree off gives 5 or more, and the faults this
// test is for give tens (a photo that the viewer lays out on its own, a turn the wrong
// way). A view a degree off in yaw moves only the few edges between the colours and
// stays below it (1.2 to 2.3): the nearest of the views around tells that apart.
constexpr double kMatchingLevels = 2.5;
constexpr double kPlacementDegrees = 1.0;

struct ViewerCase {
  const char* name;
  bool video;
  std::vector<std::string> convertArguments;  // besides the input and -o
  const char* output;                         // the file the viewer shows
  // The view expected is that of the plain conversion turned by this much (--yaw),
  // and its sphere tilted up by this much (--pitch).
  double turnedDegrees;
  double pitchedDegrees = 0.0;
};

const ViewerCase kCases[] = {
    {"cylinder", false, {}, "cylinder.jpg", 0.0},
    {"panorama", false, {"--mode", "panorama"}, "panorama.png", 0.0},
    // --yaw 90 turns the view to the right: its front is the plain photo's right.
    {"yaw90", false, {"--yaw", "90"}, "yaw90.jpg", 90.0},
    // --pitch 20 raises the view: the tilted photo, the whole 2:1 panorama, shows ahead
    // what the plain one shows 20 degrees up, and behind what it shows 20 degrees down.
    {"pitch20", false, {"--pitch", "20"}, "pitch20.jpg", 0.0, 20.0},
    {"video", true, {}, "video.mp4", 0.0},
};

void PrintTo(const ViewerCase& viewerCase, std::ostream* out) { *out << viewerCase.name; }

// The view of a canvas that spans the full circle across its width, with pixels as
// tall in angle as they are wide and its horizon at horizonRow (from the top edge):
// a pinhole camera at the sphere's centre looking at yaw (right) and pitch (up),
// within the sphere tilted up by spherePitch (a tilted photo's: what the camera sees
// of it is the canvas's sphere seen with the camera's own turn, then that tilt).
// Each pixel is the mean of 2 x 2 samples, as a viewer's mipmapped texture averages
// the canvas pixels a screen pixel covers.
cv::Mat RenderView(const cv::Mat& canvas, double horizonRow, double yawDegrees, double pitchDegrees,
                   double spherePitchDegrees = 0.0) {
  constexpr int kSamples = 2;
  const int width = kViewWidth * kSamples;
  const int height = kViewHeight * kSamples;
  const double focal = height / 2.0 / std::tan(kFovDegrees / 2.0 * std::numbers::pi / 180.0);
  const double yaw = yawDegrees * std::numbers::pi / 180.0;
  const double pitch = pitchDegrees * std::numbers::pi / 180.0;
  const double spherePitch = spherePitchDegrees * std::numbers::pi / 180.0;
  const double columnsPerRadian = canvas.cols / (2.0 * std::numbers::pi);
  // A column wrapped onto each side, so that the seam is sampled as any other place.
  cv::Mat wrapped;
  cv::copyMakeBorder(canvas, wrapped, 0, 0, 1, 1, cv::BORDER_WRAP);
  cv::Mat mapX(height, width, CV_32F);
  cv::Mat mapY(height, width, CV_32F);
  for (int v = 0; v < height; ++v) {
    for (int u = 0; u < width; ++u) {
      const double x = u + 0.5 - width / 2.0;
      const double y = height / 2.0 - (v + 0.5);
      // Pitch about the camera's horizontal axis, then yaw about the vertical one.
      const double pitchedY = y * std::cos(pitch) + focal * std::sin(pitch);
      const double pitchedZ = focal * std::cos(pitch) - y * std::sin(pitch);
      const double turnedX = x * std::cos(yaw) + pitchedZ * std::sin(yaw);
      const double viewZ = pitchedZ * std::cos(yaw) - x * std::sin(yaw);
      // The sphere's tilt, about its horizontal axis across the front.
      const double turnedY = pitchedY * std::cos(spherePitch) + viewZ * std::sin(spherePitch);
      const double turnedZ = viewZ * std::cos(spherePitch) - pitchedY * std::sin(spherePitch);
      const double longitude = std::atan2(turnedX, turnedZ);
      const double latitude = std::atan2(turnedY, std::hypot(turnedX, turnedZ));
      double column = canvas.cols / 2.0 + longitude * columnsPerRadian;
      column = std::fmod(column, canvas.cols);
      if (column < 0.0) column += canvas.cols;
      mapX.at<float>(v, u) = static_cast<float>(column - 0.5 + 1.0);
      mapY.at<float>(v, u) = static_cast<float>(horizonRow - latitude * columnsPerRadian - 0.5);
    }
  }
  cv::Mat sampled;
  cv::remap(wrapped, sampled, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
  cv::Mat view;
  cv::resize(sampled, view, cv::Size(kViewWidth, kViewHeight), 0, 0, cv::INTER_AREA);
  return view;
}

double MeanDifference(const cv::Mat& first, const cv::Mat& second) {
  cv::Mat difference;
  cv::absdiff(first, second, difference);
  const cv::Scalar sums = cv::sum(difference);
  return (sums[0] + sums[1] + sums[2]) / (3.0 * static_cast<double>(first.total()));
}

std::string JsonString(const std::string& text) {
  std::string quoted = "\"";
  for (const char character : text) {
    if (character == '"' || character == '\\') quoted += '\\';
    quoted += character;
  }
  return quoted + "\"";
}

// The canvas a file holds, and where its horizon lies.
struct Canvas {
  cv::Mat picture;
  double horizonRow = 0.0;
};

Canvas ReadCanvas(const std::string& path) {
  Canvas canvas{DecodeFirstPictureAsShown(path), 0.0};
  const StripRows strip = FindStripRows(canvas.picture);
  EXPECT_GE(strip.first, 0) << path << " shows no strip";
  canvas.horizonRow = strip.Middle();
  return canvas;
}

class ViewerTest : public ::testing::TestWithParam<ViewerCase> {
 protected:
  void SetUp() override {
    folder_ = fs::path(VISTORB_VIEWER_OUTPUT) / GetParam().name;
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    previous_ = fs::current_path();
    fs::current_path(folder_);
  }
  void TearDown() override { fs::current_path(previous_); }

  // Runs a program; its standard error is what the test shows when it fails.
  static bool Run(const std::string& program, const std::vector<std::string>& arguments,
                  ProgramResult* result = nullptr) {
    const ProgramResult ran = RunProgram(program, arguments);
    if (result != nullptr) *result = ran;
    EXPECT_EQ(ran.exitStatus, 0) << program << ": " << ran.standardError;
    return ran.exitStatus == 0;
  }

  // The lens picture for the case, and its conversion with arguments into output.
  bool Convert(const ViewerCase& viewerCase, const std::vector<std::string>& arguments,
               const std::string& output) {
    const std::string input = viewerCase.video ? "lens.mp4" : "lens.jpg";
    if (!fs::exists(input)) {
      std::vector<std::string> sample = {"--size", "1280x960", "--no-audio", "-o", input};
      if (viewerCase.video) {
        sample.insert(sample.end(), {"--frames", "5"});
      } else {
        sample.insert(sample.end(), {"--frames", "1", "--codec", "mjpeg"});
      }
      if (!Run(VISTORB_SAMPLE_PATH, sample)) return false;
    }
    std::vector<std::string> convert = arguments;
    convert.insert(convert.end(), {"-q", input, "-o", output});
    return Run(VISTORB_CONVERT_PATH, convert);
  }

  fs::path ScreenshotPath(const ViewerCase& viewerCase, const View& view,
                          const char* suffix = "") const {
    return fs::path(VISTORB_VIEWER_OUTPUT) /
           (std::string(viewerCase.name) + "-" + view.name + suffix + ".png");
  }

  // What take-views.mjs printed of the page: everything but the renderer's name.
  static std::vector<std::string> WhatThePageSaid(const std::string& output,
                                                  std::string& renderer) {
    std::vector<std::string> said;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("renderer: ", 0) == 0) {
        renderer = line.substr(10);
      } else if (!line.empty()) {
        said.push_back(line);
      }
    }
    return said;
  }

  void TakeViews(const ViewerCase& viewerCase) {
    std::ostringstream shots;
    shots << "{\"root\": " << JsonString(folder_.string())
          << ", \"modules\": " << JsonString(VISTORB_VIEWER_SOURCE "/node_modules")
          << ", \"panorama\": " << JsonString(viewerCase.output)
          << ", \"kind\": " << (viewerCase.video ? "\"video\"" : "\"photo\"")
          << ", \"width\": " << kViewWidth << ", \"height\": " << kViewHeight
          << ", \"fovDegrees\": " << kFovDegrees << ", \"views\": [";
    for (const View& view : kViews) {
      shots << (&view == kViews ? "" : ", ") << "{\"yawDegrees\": " << view.yawDegrees
            << ", \"pitchDegrees\": " << view.pitchDegrees
            << ", \"path\": " << JsonString(ScreenshotPath(viewerCase, view).string()) << "}";
    }
    shots << "]}";
    std::ofstream("views.json") << shots.str();
    ProgramResult result;
    const bool ran = Run("node", {VISTORB_VIEWER_SOURCE "/take-views.mjs", "views.json"}, &result);
    ASSERT_NE(result.exitStatus, 127) << "node cannot run: scripts/install-deps installs nodejs";
    ASSERT_TRUE(ran);
    std::string renderer;
    const std::vector<std::string> said = WhatThePageSaid(result.standardOutput, renderer);
    EXPECT_NE(renderer.find("SwiftShader"), std::string::npos)
        << "WebGL drawn by " << renderer << ", not by SwiftShader";
    for (const std::string& line : said) ADD_FAILURE() << "the page said: " << line;
  }

  fs::path folder_;
  fs::path previous_;
};

TEST_P(ViewerTest, ShowsWhatTheCanvasSays) {
  const ViewerCase& viewerCase = GetParam();
  ASSERT_TRUE(Convert(viewerCase, viewerCase.convertArguments, viewerCase.output));
  std::string reference = viewerCase.output;
  if (viewerCase.turnedDegrees != 0.0 || viewerCase.pitchedDegrees != 0.0) {
    reference = "plain.jpg";
    ASSERT_TRUE(Convert(viewerCase, {}, reference));
  }
  const Canvas canvas = ReadCanvas(reference);
  ASSERT_FALSE(canvas.picture.empty());
  TakeViews(viewerCase);
  if (HasFailure()) return;

  for (const View& view : kViews) {
    SCOPED_TRACE(view.name);
    const cv::Mat screenshot = DecodeFirstPictureAsShown(ScreenshotPath(viewerCase, view));
    ASSERT_EQ(screenshot.size(), cv::Size(kViewWidth, kViewHeight));
    const double yaw = view.yawDegrees + viewerCase.turnedDegrees;
    const cv::Mat expected = RenderView(canvas.picture, canvas.horizonRow, yaw, view.pitchDegrees,
                                        viewerCase.pitchedDegrees);
    ASSERT_EQ(WritePng(expected, ScreenshotPath(viewerCase, view, "-expected").string()), "");
    const double difference = MeanDifference(screenshot, expected);
    if (difference >= kMatchingLevels) {
      ADD_FAILURE() << "the view differs by " << difference << " levels (PSNR "
                    << cv::PSNR(screenshot, expected) << " dB); see "
                    << ScreenshotPath(viewerCase, view) << " beside its -expected.png";
      continue;
    }
    // The viewer looks where it was told to within a degree: views of the canvas turned
    // that far either way, in yaw or in pitch, match the screenshot worse.
    const double offsets[][2] = {{-kPlacementDegrees, 0.0},
                                 {kPlacementDegrees, 0.0},
                                 {0.0, -kPlacementDegrees},
                                 {0.0, kPlacementDegrees}};
    for (const auto& offset : offsets) {
      const cv::Mat turned = RenderView(canvas.picture, canvas.horizonRow, yaw + offset[0],
                                        view.pitchDegrees + offset[1], viewerCase.pitchedDegrees);
      EXPECT_GT(MeanDifference(screenshot, turned), difference)
          << "a view " << offset[0] << " degrees to the right and " << offset[1]
          << " degrees up matches better";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, ViewerTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vistorb::testing
