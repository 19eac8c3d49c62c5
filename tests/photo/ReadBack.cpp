// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/photo/ReadBack.h"

#include <memory>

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

}  // namespace vistorb::testing

#pragma GCC diagnostic pop
