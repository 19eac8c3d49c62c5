// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/photo/ReadBack.h"

#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

// exiv2 0.27 hands its images over in std::auto_ptr, which C++17 deprecates.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace vistorb::testing {

PhotoMetadataRead ReadPhotoMetadata(const std::string& path) {
  std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(path).release());
  image->readMetadata();
  PhotoMetadataRead read;
  read.mimeType = image->mimeType();
  for (const Exiv2::Exifdatum& datum : image->exifData()) read.exif[datum.key()] = datum.toString();
  for (const Exiv2::Xmpdatum& datum : image->xmpData()) read.xmp[datum.key()] = datum.toString();
  for (const Exiv2::Iptcdatum& datum : image->iptcData()) {
    read.iptc[datum.key()] = datum.toString();
  }
  if (image->iccProfileDefined()) {
    const Exiv2::DataBuf* profile = image->iccProfile();
    read.iccProfile.assign(profile->pData_, profile->pData_ + profile->size_);
  }
  read.thumbnailBytes = Exiv2::ExifThumbC(image->exifData()).copy().size_;
  return read;
}

std::map<std::string, std::string> ReadPhotoSphereWithExiftool(const std::string& path) {
  const std::string command = "exiftool -s -XMP-GPano:all '" + path + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> listing(popen(command.c_str(), "r"), pclose);
  if (!listing) throw std::runtime_error("cannot run " + command);
  std::string text;
  char buffer[4096];
  for (std::size_t read = 0; (read = fread(buffer, 1, sizeof buffer, listing.get())) > 0;) {
    text.append(buffer, read);
  }
  const int status = pclose(listing.release());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("exiftool failed (scripts/install-deps installs it): " + text);
  }
  // Lines of "Name<spaces>: value".
  std::map<std::string, std::string> tags;
  for (std::size_t start = 0, end = 0; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const std::size_t colon = line.find(" : ");
    if (colon == std::string::npos) continue;
    tags[line.substr(0, line.find(' '))] = line.substr(colon + 3);
  }
  return tags;
}

}  // namespace vistorb::testing

#pragma GCC diagnostic pop
