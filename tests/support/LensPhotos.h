// SPDX-License-Identifier: GPL-3.0-or-later
// Lens photos made at test time: a bright lens disc with coloured sectors (which
// show how the picture is turned) on a dark surround, written as a JPEG or PNG,
// with a camera's EXIF (make, model, date, GPS, exposure, orientation and a
// thumbnail), an ICC profile, an IPTC byline and some XMP of its own.
#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "photo/PhotoFormat.h"

namespace vistorb::testing {

// The camera's facts every lens photo carries.
inline constexpr const char* kCameraMake = "Vistorb Test Optics";
inline constexpr const char* kCameraModel = "Disc 360";
inline constexpr const char* kTakenAt = "2024:05:06 07:08:09";
inline constexpr const char* kLatitude = "48/1 51/1 2400/100";
inline constexpr const char* kExposureTime = "1/250";
inline constexpr const char* kXmpCreator = "A. Photographer";
inline constexpr const char* kIptcByline = "A. Photographer's agency";

// width x height BGR: the disc of radius around (centreX, centreY).
cv::Mat PaintLensPicture(int width, int height, int centreX, int centreY, int radius);

struct LensPhotoMetadata {
  bool camera = true;  // EXIF, ICC profile and XMP; false: none at all
  int orientation = 1;
};

// Writes picture (BGR) in the format (JPEG at quality 95) with the metadata; throws
// when that fails.
void WriteLensPhoto(const std::string& path, PhotoFormat format, const cv::Mat& picture,
                    const LensPhotoMetadata& metadata = {});

// The ICC profile every lens photo with camera metadata carries.
std::vector<unsigned char> TestIccProfile();

}  // namespace vistorb::testing
