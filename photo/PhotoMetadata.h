// SPDX-License-Identifier: GPL-3.0-or-later
// The metadata of a 360 photo, read and written by exiv2: the input's read once, its
// orientation for the picture, and the output given the camera's EXIF (date, make, model,
// GPS, exposure), IPTC, XMP and ICC profile, made true of the panorama (orientation
// normal, pixel sizes of the canvas, no thumbnail of the lens picture, no panorama
// facts of its own), and the Photo Sphere XMP (GPano, unwarp/PhotoSphere.h) that
// makes viewers show it as a sphere.
//
// Threads: any; exiv2's XMP toolkit is made ready for several threads once.
#pragma once

#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "unwarp/PhotoSphere.h"

namespace vistorb {

struct MetadataWritten {
  std::string error;  // the output could not be given its metadata: why
  // What of the input's metadata could not be read and is not carried, and why (a
  // block that cannot be read is left out alone; every other is carried); empty
  // when all of it is.
  std::string note;
};

// A photo's metadata, read once, block by block, and kept for the write: its
// orientation turns the picture upright, its blocks go to the panorama.
class PhotoMetadata {
 public:
  // The photo's bytes from its start (a conversion reads them through the input's
  // own descriptor, InputFileStream). What cannot be read is told by GiveTo's note.
  static PhotoMetadata Read(std::istream& photo);
  // The photo at path, opened as an input is (a regular file only).
  static PhotoMetadata Read(const std::string& path);

  PhotoMetadata(PhotoMetadata&&) noexcept;
  PhotoMetadata& operator=(PhotoMetadata&&) noexcept;
  ~PhotoMetadata();

  // EXIF Orientation 1 to 8; 1 (as stored) when the photo has none, or its metadata
  // cannot be read.
  int orientation() const { return orientation_; }

  // Gives the photo in photoBytes (a JPEG or PNG of width x height just encoded,
  // replaced by the photo with its metadata) this metadata and the Photo Sphere XMP
  // of panorama; none for a flat view, which must not open as a sphere. Nothing is
  // written to a file.
  MetadataWritten GiveTo(std::vector<unsigned char>& photoBytes, int width, int height,
                         const std::optional<PanoramaFacts>& panorama) const;

 private:
  struct Blocks;
  explicit PhotoMetadata(std::unique_ptr<Blocks> blocks);

  std::unique_ptr<Blocks> blocks_;
  int orientation_ = 1;
};

// The orientation of the photo at path (PhotoMetadata::Read's).
int ReadOrientation(const std::string& path);

// The metadata of the photo at sourcePath given to the photo at photoPath, rewritten
// in place.
MetadataWritten WritePhotoMetadata(const std::string& sourcePath, const std::string& photoPath,
                                   const PanoramaFacts& panorama);

// Reads the photo written at path back: it must parse, be width x height and carry
// the Photo Sphere XMP (sphere), or not. What is wrong, else empty.
std::string CheckWrittenPhoto(const std::string& path, int width, int height, bool sphere = true);

}  // namespace vistorb
