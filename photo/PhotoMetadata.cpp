// SPDX-License-Identifier: GPL-3.0-or-later
#include "photo/PhotoMetadata.h"

#include <array>
#include <iomanip>
#include <memory>
#include <mutex>
#include <sstream>
#include <string_view>

// exiv2 0.27 hands its images over in std::auto_ptr, which C++17 deprecates.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace vistorb {
namespace {

using ImagePtr = std::unique_ptr<Exiv2::Image>;

void LockXmpToolkit(void* mutex, bool lock) {
  if (lock) {
    static_cast<std::mutex*>(mutex)->lock();
  } else {
    static_cast<std::mutex*>(mutex)->unlock();
  }
}

// Several conversions may run at once: the XMP toolkit is made ready once, with a
// lock. exiv2's own log stays quiet: what fails is thrown and told with its reason.
void PrepareExiv2() {
  static std::once_flag once;
  static std::mutex xmpToolkit;
  std::call_once(once, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize(LockXmpToolkit, &xmpToolkit);
  });
}

ImagePtr OpenWithMetadata(const std::string& path) {
  ImagePtr image(Exiv2::ImageFactory::open(path).release());
  image->readMetadata();
  return image;
}

// What the input's XMP says of the picture that the panorama contradicts: its own
// panorama facts, its orientation and its size.
bool ContradictsThePanorama(std::string_view key) {
  constexpr std::array<std::string_view, 5> kPictureFacts = {
      "Xmp.tiff.Orientation", "Xmp.tiff.ImageWidth", "Xmp.tiff.ImageLength",
      "Xmp.exif.PixelXDimension", "Xmp.exif.PixelYDimension"};
  if (key.starts_with("Xmp.GPano.")) return true;
  for (std::string_view fact : kPictureFacts) {
    if (key == fact) return true;
  }
  return false;
}

void EraseContradictions(Exiv2::XmpData& xmp) {
  for (auto entry = xmp.begin(); entry != xmp.end();) {
    entry = ContradictsThePanorama(entry->key()) ? xmp.erase(entry) : std::next(entry);
  }
}

void EraseKey(Exiv2::ExifData& exif, const char* key) {
  const auto found = exif.findKey(Exiv2::ExifKey(key));
  if (found != exif.end()) exif.erase(found);
}

// The camera's EXIF as it holds for the panorama.
Exiv2::ExifData PanoramaExif(Exiv2::ExifData exif, const PanoramaFacts& panorama) {
  if (exif.empty()) return exif;
  // The thumbnail shows the lens picture, not the panorama.
  Exiv2::ExifThumb(exif).erase();
  // The picture has been turned upright before it was unwrapped.
  exif["Exif.Image.Orientation"] = static_cast<std::uint16_t>(1);
  EraseKey(exif, "Exif.Image.ImageWidth");
  EraseKey(exif, "Exif.Image.ImageLength");
  if (exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension")) != exif.end()) {
    exif["Exif.Photo.PixelXDimension"] = static_cast<std::uint32_t>(panorama.width);
    exif["Exif.Photo.PixelYDimension"] = static_cast<std::uint32_t>(panorama.height);
  }
  return exif;
}

void AddPhotoSphere(Exiv2::XmpData& xmp, const PanoramaFacts& panorama) {
  const PhotoSpherePlacement placed = PlaceOnSphere(panorama);
  xmp["Xmp.GPano.ProjectionType"] = "equirectangular";
  xmp["Xmp.GPano.UsePanoramaViewer"] = "True";
  xmp["Xmp.GPano.FullPanoWidthPixels"] = std::to_string(placed.fullWidth);
  xmp["Xmp.GPano.FullPanoHeightPixels"] = std::to_string(placed.fullHeight);
  xmp["Xmp.GPano.CroppedAreaImageWidthPixels"] = std::to_string(placed.croppedWidth);
  xmp["Xmp.GPano.CroppedAreaImageHeightPixels"] = std::to_string(placed.croppedHeight);
  xmp["Xmp.GPano.CroppedAreaLeftPixels"] = std::to_string(placed.croppedLeft);
  xmp["Xmp.GPano.CroppedAreaTopPixels"] = std::to_string(placed.croppedTop);
}

}  // namespace

int ReadOrientation(const std::string& path) {
  try {
    PrepareExiv2();
    const ImagePtr image = OpenWithMetadata(path);
    const Exiv2::ExifData& exif = image->exifData();
    const auto found = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (found == exif.end() || found->count() == 0) return 1;
    const long orientation = found->toLong();
    return orientation >= 1 && orientation <= 8 ? static_cast<int>(orientation) : 1;
  } catch (const std::exception&) {
    return 1;
  }
}

MetadataWritten WritePhotoMetadata(const std::string& sourcePath, const std::string& photoPath,
                                   const PanoramaFacts& panorama) {
  MetadataWritten written;
  PrepareExiv2();
  ImagePtr source;
  try {
    source = OpenWithMetadata(sourcePath);
  } catch (const std::exception& error) {
    written.note =
        std::string("the photo's metadata cannot be read, none is carried over: ") + error.what();
  }
  try {
    const ImagePtr photo = OpenWithMetadata(photoPath);
    Exiv2::XmpData xmp;
    if (source) {
      photo->setExifData(PanoramaExif(source->exifData(), panorama));
      photo->setIptcData(source->iptcData());
      xmp = source->xmpData();
      EraseContradictions(xmp);
      if (source->iccProfileDefined()) {
        Exiv2::DataBuf profile(source->iccProfile()->pData_, source->iccProfile()->size_);
        photo->setIccProfile(profile, false);
      }
    }
    AddPhotoSphere(xmp, panorama);
    photo->setXmpData(xmp);
    photo->writeMetadata();
  } catch (const std::exception& error) {
    written.error = std::string("cannot write the photo's metadata: ") + error.what();
  }
  return written;
}

}  // namespace vistorb

#pragma GCC diagnostic pop
