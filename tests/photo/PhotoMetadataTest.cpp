// SPDX-License-Identifier: GPL-3.0-or-later
// The metadata step alone: a photo without metadata of its own given the Photo
// Sphere XMP alone, its crop kept inside the full panorama, and the orientation read.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "photo/PhotoMetadata.h"
#include "tests/photo/ReadBack.h"
#include "tests/support/LensPhotos.h"
#include "tests/support/ScratchDirectory.h"

namespace vistorb::testing {
namespace {

// Where the layout's horizon would put the crop outside the panorama, it is moved
// in; a canvas taller than the panorama is squeezed into it.
TEST(PhotoMetadataTest, APhotoWithoutMetadataGetsThePanoramaAloneItsCropInsideTheFullPanorama) {
  const ScratchDirectory scratch;
  const struct {
    PanoramaFacts facts;
    int croppedHeight;
    int top;
  } cases[] = {
      {{64, 16, 8.0, false}, 16, 8},   // the horizon in the middle: 16 - 8
      {{64, 16, 0.0, false}, 16, 16},  // the horizon at the top edge: as low as it goes
      {{64, 16, 1.0, false}, 16, 15},
      {{64, 28, 26.0, false}, 28, 0},  // near the bottom of a tall canvas: as high as it goes
      {{64, 32, 16.0, false}, 32, 0},  // the whole panorama
      {{64, 40, 20.0, false}, 32, 0},  // taller than 180 degrees: squeezed
      {{64, 24, 12.0, true}, 12, 10},  // half width: rows count half
      {{64, 80, 40.0, true}, 32, 0},   // half width and still too tall
  };
  const cv::Mat picture = PaintLensPicture(64, 32, 32, 16, 12);
  WriteLensPhoto("bare.png", PhotoFormat::Png, picture, {false, 1});
  for (const auto& cropCase : cases) {
    WriteLensPhoto("pano.png", PhotoFormat::Png, picture, {false, 1});
    const MetadataWritten written = WritePhotoMetadata("bare.png", "pano.png", cropCase.facts);
    ASSERT_EQ(written.error, "");
    EXPECT_EQ(written.note, "");
    const PhotoMetadataRead read = ReadPhotoMetadata("pano.png");
    const std::string label = std::to_string(cropCase.facts.height) + " rows, horizon " +
                              std::to_string(cropCase.facts.horizonRow);
    EXPECT_TRUE(read.exif.empty()) << label;
    EXPECT_TRUE(read.iccProfile.empty()) << label;
    const std::map<std::string, std::string> photoSphere = {
        {"Xmp.GPano.ProjectionType", "equirectangular"},
        {"Xmp.GPano.UsePanoramaViewer", "True"},
        {"Xmp.GPano.FullPanoWidthPixels", "64"},
        {"Xmp.GPano.FullPanoHeightPixels", "32"},
        {"Xmp.GPano.CroppedAreaImageWidthPixels", "64"},
        {"Xmp.GPano.CroppedAreaImageHeightPixels", std::to_string(cropCase.croppedHeight)},
        {"Xmp.GPano.CroppedAreaLeftPixels", "0"},
        {"Xmp.GPano.CroppedAreaTopPixels", std::to_string(cropCase.top)},
    };
    for (const auto& [key, value] : photoSphere) EXPECT_EQ(read.xmp.at(key), value) << label;
    EXPECT_EQ(read.xmp.count("Xmp.GPano.PoseHeadingDegrees"), 0u) << label;
  }
}

TEST(PhotoMetadataTest, TheOrientationIsReadAsTheCameraWroteIt) {
  const ScratchDirectory scratch;
  const cv::Mat picture = PaintLensPicture(64, 32, 32, 16, 12);
  for (int orientation = 1; orientation <= 8; ++orientation) {
    WriteLensPhoto("turned.jpg", PhotoFormat::Jpeg, picture, {true, orientation});
    EXPECT_EQ(ReadOrientation("turned.jpg"), orientation);
  }
  WriteLensPhoto("bare.jpg", PhotoFormat::Jpeg, picture, {false, 1});
  EXPECT_EQ(ReadOrientation("bare.jpg"), 1);
  EXPECT_EQ(ReadOrientation("missing.jpg"), 1);
}

}  // namespace
}  // namespace vistorb::testing
