// SPDX-License-Identifier: GPL-3.0-or-later
// The metadata step alone: the heading written when known, and a photo without
// metadata of its own given the Photo Sphere XMP alone.
#include <gtest/gtest.h>

#include "photo/PhotoMetadata.h"
#include "tests/photo/ReadBack.h"
#include "tests/support/LensPhotos.h"
#include "tests/support/ScratchDirectory.h"

namespace vistorb::testing {
namespace {

TEST(PhotoMetadataTest, TheHeadingIsWrittenWhenKnownAndAPhotoWithoutMetadataGetsThePanoramaAlone) {
  const ScratchDirectory scratch;
  const cv::Mat picture = PaintLensPicture(64, 32, 32, 16, 12);
  WriteLensPhoto("bare.png", PhotoFormat::Png, picture, {false, 1});
  const struct {
    std::optional<double> heading;
    const char* written;  // null: none
  } cases[] = {{std::nullopt, nullptr}, {0.0, "0.0"}, {90.0, "90.0"}, {359.5, "359.5"}};
  for (const auto& headingCase : cases) {
    WriteLensPhoto("pano.png", PhotoFormat::Png, picture, {false, 1});
    const MetadataWritten written =
        WritePhotoMetadata("bare.png", "pano.png", {64, 32, headingCase.heading});
    ASSERT_EQ(written.error, "");
    EXPECT_EQ(written.note, "");
    const PhotoMetadataRead read = ReadPhotoMetadata("pano.png");
    EXPECT_TRUE(read.exif.empty());
    EXPECT_TRUE(read.iccProfile.empty());
    EXPECT_EQ(read.xmp.at("Xmp.GPano.FullPanoWidthPixels"), "64");
    EXPECT_EQ(read.xmp.at("Xmp.GPano.CroppedAreaImageHeightPixels"), "32");
    if (headingCase.written == nullptr) {
      EXPECT_EQ(read.xmp.count("Xmp.GPano.PoseHeadingDegrees"), 0u);
    } else {
      EXPECT_EQ(read.xmp.at("Xmp.GPano.PoseHeadingDegrees"), headingCase.written);
    }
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
