// SPDX-License-Identifier: GPL-3.0-or-later
// What a written photo holds, read back by exiv2, by exiftool and by the photo decoder.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vistorb::testing {

struct PhotoMetadataRead {
  std::map<std::string, std::string> exif;  // key -> value as exiv2 prints it
  std::map<std::string, std::string> xmp;
  std::map<std::string, std::string> iptc;
  std::vector<unsigned char> iccProfile;
  long thumbnailBytes = 0;
  std::string mimeType;  // "image/jpeg", "image/png"
};

PhotoMetadataRead ReadPhotoMetadata(const std::string& path);

// The Photo Sphere XMP as exiftool lists it (`exiftool -s -XMP-GPano:all`): tag name
// (FullPanoWidthPixels, ...) -> value. Throws when exiftool does not run.
std::map<std::string, std::string> ReadPhotoSphereWithExiftool(const std::string& path);

}  // namespace vistorb::testing
