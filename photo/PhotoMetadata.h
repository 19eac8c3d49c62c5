// SPDX-License-Identifier: GPL-3.0-or-later
// The metadata of a 360 photo, read and written by exiv2: the camera's orientation
// read from the input, and the output given the camera's EXIF (date, make, model,
// GPS, exposure), IPTC, XMP and ICC profile, made true of the panorama (orientation
// normal, pixel sizes of the canvas, no thumbnail of the lens picture, no panorama
// facts of its own), and the Photo Sphere XMP (GPano, unwarp/PhotoSphere.h) that
// makes viewers show it as a sphere.
//
// Threads: any; exiv2's XMP toolkit is made ready for several threads once.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "unwarp/PhotoSphere.h"

namespace vistorb {

// EXIF Orientation 1 to 8 of the photo; 1 (as stored) when it has none, or its
// metadata cannot be read.
int ReadOrientation(const std::string& path);

struct MetadataWritten {
  std::string error;  // the output could not be given its metadata: why
  // What of the input's metadata could not be read and is not carried, and why (a
  // block that cannot be read is left out alone; every other is carried); empty
  // when all of it is.
  std::string note;
};

// Gives the photo in photoBytes (a JPEG or PNG of width x height just encoded,
// replaced by the photo with its metadata) the metadata of the photo at sourcePath
// and the Photo Sphere XMP of panorama; none for a flat view, which must not open
// as a sphere. Nothing is written to a file.
MetadataWritten GivePhotoMetadata(const std::string& sourcePath,
                                  std::vector<unsigned char>& photoBytes, int width, int height,
                                  const std::optional<PanoramaFacts>& panorama);

// The same for the photo at photoPath, rewritten in place.
MetadataWritten WritePhotoMetadata(const std::string& sourcePath, const std::string& photoPath,
                                   const PanoramaFacts& panorama);

// Reads the photo written at path back: it must parse, be width x height and carry
// the Photo Sphere XMP (sphere), or not. What is wrong, else empty.
std::string CheckWrittenPhoto(const std::string& path, int width, int height, bool sphere = true);

}  // namespace vistorb
