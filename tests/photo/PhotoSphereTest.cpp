// SPDX-License-Identifier: GPL-3.0-or-later
// The Photo Sphere XMP as viewers read it: a 2:1 full panorama as wide as the canvas,
// the canvas a crop of it whose strip's middle row lies on the panorama's middle row,
// the crop inside the panorama, and no pose heading. Read by exiftool from photos the
// job converts, in both layouts, both formats and every size.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "job/ConversionJob.h"
#include "tests/photo/ReadBack.h"
#include "tests/support/DecodeVideo.h"
#include "tests/support/LensPhotos.h"
#include "tests/support/RecordingEvents.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/StripRows.h"

namespace vistorb::testing {
namespace {

int Number(const std::map<std::string, std::string>& tags, const std::string& name) {
  const auto found = tags.find(name);
  if (found == tags.end()) {
    ADD_FAILURE() << "no " << name;
    return -1;
  }
  return std::stoi(found->second);
}

struct SphereCase {
  const char* name;
  float projectionMode;  // 0: Cylinder
  bool compressWidth;
  int maxWidth;
  double yawDegrees;
  PhotoFormat format;
  // The canvas spans more than 180 degrees and is given the panorama's whole height.
  bool squeezed;
};

const SphereCase kSphereCases[] = {
    {"CylinderJpeg", 0.0f, false, 0, 0.0, PhotoFormat::Jpeg, false},
    {"PanoramaPng", PANORAMA_MODE_VALUE, false, 0, 0.0, PhotoFormat::Png, false},
    {"PanoramaJpeg", PANORAMA_MODE_VALUE, false, 0, 0.0, PhotoFormat::Jpeg, false},
    {"CylinderMaxWidth", 0.0f, false, 400, 0.0, PhotoFormat::Png, false},
    {"PanoramaMaxWidth", PANORAMA_MODE_VALUE, false, 300, 0.0, PhotoFormat::Png, false},
    {"CylinderHalfWidth", 0.0f, true, 0, 0.0, PhotoFormat::Png, false},
    {"PanoramaHalfWidthMaxWidth", PANORAMA_MODE_VALUE, true, 250, 0.0, PhotoFormat::Png, false},
    {"CylinderTurned", 0.0f, false, 0, -90.0, PhotoFormat::Jpeg, false},
    // A ratio from an edited configuration file: the black band is four strips high.
    {"PanoramaTallBand", 0.25f, false, 0, 0.0, PhotoFormat::Png, true},
};

void PrintTo(const SphereCase& sphereCase, std::ostream* out) { *out << sphereCase.name; }

class PhotoSphereTest : public ::testing::TestWithParam<SphereCase> {
 protected:
  ScratchDirectory scratch_;
  RecordingEvents events_;
};

TEST_P(PhotoSphereTest, TheHorizonLiesOnTheFullPanoramasMiddleRow) {
  const SphereCase& sphereCase = GetParam();
  const bool jpeg = sphereCase.format == PhotoFormat::Jpeg;
  const std::string input = jpeg ? "lens.jpg" : "lens.png";
  const std::string output = jpeg ? "pano.jpg" : "pano.png";
  WriteLensPhoto(input, sphereCase.format, PaintLensPicture(320, 240, 160, 120, 100));
  const SharedSettings settings(
      ConversionSettings{sphereCase.projectionMode, sphereCase.compressWidth, output});
  TranscodeOptions options;
  options.unwarp.maxWidth = sphereCase.maxWidth;
  options.unwarp.orientation.yawDegrees = sphereCase.yawDegrees;
  ASSERT_EQ(RunConversionJob(
                input, events_, settings,
                JobOptions{.transcode = options,
                           .destination = OutputDestination::Named(
                               output, sphereCase.format, OutputDestination::WhenThere::LeaveAlone),
                           .metadataModuleFolder = {},
                           .opened = {}}),
            ConversionOutcome::Of(ConversionOutcome::Kind::Completed));

  const cv::Mat canvas = DecodeFirstPictureAsShown(output);
  ASSERT_FALSE(canvas.empty());
  const int width = canvas.cols;
  const int height = canvas.rows;
  if (sphereCase.maxWidth > 0) {
    EXPECT_LE(width, sphereCase.maxWidth);
  }
  const StripRows strip = FindStripRows(canvas);
  ASSERT_GE(strip.first, 0);

  const std::map<std::string, std::string> tags = ReadPhotoSphereWithExiftool(output);
  EXPECT_EQ(tags.at("ProjectionType"), "equirectangular");
  EXPECT_EQ(tags.at("UsePanoramaViewer"), "True");
  EXPECT_EQ(tags.count("PoseHeadingDegrees"), 0u);
  EXPECT_EQ(Number(tags, "FullPanoWidthPixels"), width);
  const int fullHeight = Number(tags, "FullPanoHeightPixels");
  EXPECT_EQ(fullHeight, width / 2);
  EXPECT_EQ(Number(tags, "CroppedAreaImageWidthPixels"), width);
  EXPECT_EQ(Number(tags, "CroppedAreaLeftPixels"), 0);

  // The crop's rows are the panorama's, as tall in angle as its columns are wide:
  // a canvas of half width has rows half as tall.
  const int croppedHeight = Number(tags, "CroppedAreaImageHeightPixels");
  const int top = Number(tags, "CroppedAreaTopPixels");
  if (sphereCase.squeezed) {
    EXPECT_EQ(croppedHeight, fullHeight);
    EXPECT_EQ(top, 0);
    return;
  }
  EXPECT_EQ(croppedHeight, sphereCase.compressWidth ? height / 2 : height);
  EXPECT_GE(top, 0);
  EXPECT_LE(top + croppedHeight, fullHeight);
  const double horizon = top + strip.Middle() * croppedHeight / height;
  EXPECT_NEAR(horizon, fullHeight / 2.0, 1.0)
      << "strip rows " << strip.first << " to " << strip.last << " of " << height;
}

INSTANTIATE_TEST_SUITE_P(Layouts, PhotoSphereTest, ::testing::ValuesIn(kSphereCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A tilt fills rows that the upright canvas leaves black: the photo is the whole 2:1
// panorama of the canvas's width, and says so. A flat view is no sphere: no Photo
// Sphere XMP at all, so that no viewer shows it as one.
TEST(PhotoViews, TiltedPhotoIsTheWholePanoramaAndAFlatOneNoSphere) {
  const ScratchDirectory scratch;
  WriteLensPhoto("lens.jpg", PhotoFormat::Jpeg, PaintLensPicture(320, 240, 160, 120, 100));
  const auto convert = [](const TranscodeOptions& options, const std::string& output) {
    RecordingEvents events;
    const SharedSettings settings(ConversionSettings{0.0f, false, output});
    return RunConversionJob(
        "lens.jpg", events, settings,
        JobOptions{.transcode = options,
                   .destination = OutputDestination::Named(
                       output, PhotoFormat::Jpeg, OutputDestination::WhenThere::LeaveAlone),
                   .metadataModuleFolder = {},
                   .opened = {}});
  };
  const ConversionOutcome completed = ConversionOutcome::Of(ConversionOutcome::Kind::Completed);

  TranscodeOptions tilted;
  tilted.unwarp.orientation.pitchDegrees = 20.0;
  ASSERT_EQ(convert(tilted, "tilted.jpg"), completed);
  const cv::Mat panorama = DecodeFirstPictureAsShown("tilted.jpg");
  // The Cylinder canvas of this lens is 628 wide.
  ASSERT_EQ(panorama.size(), cv::Size(628, 314));
  const std::map<std::string, std::string> tags = ReadPhotoSphereWithExiftool("tilted.jpg");
  EXPECT_EQ(Number(tags, "FullPanoWidthPixels"), 628);
  EXPECT_EQ(Number(tags, "FullPanoHeightPixels"), 314);
  EXPECT_EQ(Number(tags, "CroppedAreaImageWidthPixels"), 628);
  EXPECT_EQ(Number(tags, "CroppedAreaImageHeightPixels"), 314);
  EXPECT_EQ(Number(tags, "CroppedAreaLeftPixels"), 0);
  EXPECT_EQ(Number(tags, "CroppedAreaTopPixels"), 0);

  TranscodeOptions flat;
  flat.unwarp.view.kind = ViewChoice::Kind::Flat;
  flat.unwarp.view.width = 320;
  flat.unwarp.view.height = 180;
  ASSERT_EQ(convert(flat, "flat.jpg"), completed);
  EXPECT_EQ(DecodeFirstPictureAsShown("flat.jpg").size(), cv::Size(320, 180));
  EXPECT_TRUE(ReadPhotoSphereWithExiftool("flat.jpg").empty());
  // The camera's own metadata is still carried.
  EXPECT_FALSE(ReadPhotoMetadata("flat.jpg").exif.empty());
}

}  // namespace
}  // namespace vistorb::testing
