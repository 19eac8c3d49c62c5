// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/LensPhotos.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "conversion/Preview.h"
#include "photo/JpegEncoder.h"

// exiv2 0.27 hands its images over in std::auto_ptr, which C++17 deprecates.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace vistorb::testing {
namespace {

// The picture (8-bit BGR) as a JPEG file; the reason when that fails, else empty.
std::string WriteJpeg(const cv::Mat& picture, int quality, const std::string& path) {
  std::vector<unsigned char> bytes;
  if (std::string error = EncodeJpeg(picture, quality, bytes); !error.empty()) return error;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) return std::strerror(errno);
  return {};
}

void AddCameraMetadata(Exiv2::Image& image, int orientation, const std::string& thumbnailPath) {
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = kCameraMake;
  exif["Exif.Image.Model"] = kCameraModel;
  exif["Exif.Image.Orientation"] = static_cast<std::uint16_t>(orientation);
  exif["Exif.Photo.DateTimeOriginal"] = kTakenAt;
  exif["Exif.Photo.OffsetTimeOriginal"] = "+02:00";
  exif["Exif.Photo.ExposureTime"] = Exiv2::URationalValue(Exiv2::URational(1, 250));
  exif["Exif.Photo.PixelXDimension"] = static_cast<std::uint32_t>(image.pixelWidth());
  exif["Exif.Photo.PixelYDimension"] = static_cast<std::uint32_t>(image.pixelHeight());
  exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
  Exiv2::URationalValue latitude;
  latitude.read(kLatitude);
  exif["Exif.GPSInfo.GPSLatitude"] = latitude;
  // The thumbnail shows the lens picture, as a camera's does.
  Exiv2::ExifThumb(exif).setJpegThumbnail(thumbnailPath);
  image.setExifData(exif);

  Exiv2::XmpData xmp;
  xmp["Xmp.dc.creator"] = kXmpCreator;
  // Facts of the lens picture that the panorama contradicts.
  xmp["Xmp.tiff.Orientation"] = std::to_string(orientation);
  xmp["Xmp.GPano.ProjectionType"] = "cylindrical";
  image.setXmpData(xmp);

  Exiv2::IptcData iptc;
  iptc["Iptc.Application2.Byline"] = kIptcByline;
  image.setIptcData(iptc);

  std::vector<unsigned char> profile = TestIccProfile();
  Exiv2::DataBuf buffer(profile.data(), static_cast<long>(profile.size()));
  image.setIccProfile(buffer, true);
}

}  // namespace

cv::Mat PaintLensPicture(int width, int height, int centreX, int centreY, int radius) {
  cv::Mat picture(height, width, CV_8UC3, cv::Scalar(12, 12, 12));
  // Six sectors of six colours, so that a turned picture unwraps differently.
  const cv::Scalar colours[] = {{230, 230, 230}, {60, 60, 240},  {60, 240, 60},
                                {240, 60, 60},   {60, 240, 240}, {240, 60, 240}};
  for (int sector = 0; sector < 6; ++sector) {
    cv::ellipse(picture, cv::Point(centreX, centreY), cv::Size(radius, radius), 0, sector * 60,
                (sector + 1) * 60, colours[sector], cv::FILLED);
  }
  cv::circle(picture, cv::Point(centreX, centreY), radius / 3, cv::Scalar(200, 200, 200),
             cv::FILLED);
  return picture;
}

std::vector<unsigned char> TestIccProfile() {
  // An ICC header: its size first (big-endian), "acsp" at offset 36, no tags.
  std::vector<unsigned char> profile(132, 0);
  profile[3] = 132;
  const char signature[] = "acsp";
  std::copy(signature, signature + 4, profile.begin() + 36);
  const char colourSpace[] = "RGB ";
  std::copy(colourSpace, colourSpace + 4, profile.begin() + 16);
  return profile;
}

void WriteLensPhoto(const std::string& path, PhotoFormat format, const cv::Mat& picture,
                    const LensPhotoMetadata& metadata) {
  const std::string error =
      format == PhotoFormat::Jpeg ? WriteJpeg(picture, 95, path) : WritePng(picture, path);
  if (!error.empty()) throw std::runtime_error("cannot write " + path + ": " + error);
  if (!metadata.camera) return;
  const std::string thumbnailPath = path + ".thumbnail.jpg";
  cv::Mat thumbnail;
  cv::resize(picture, thumbnail, cv::Size(80, 60));
  if (!WriteJpeg(thumbnail, 80, thumbnailPath).empty()) throw std::runtime_error("no thumbnail");
  std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(path).release());
  image->readMetadata();
  AddCameraMetadata(*image, metadata.orientation, thumbnailPath);
  image->writeMetadata();
  std::remove(thumbnailPath.c_str());
}

}  // namespace vistorb::testing

#pragma GCC diagnostic pop
