// SPDX-License-Identifier: GPL-3.0-or-later
// What a photo's header says of its picture, read without decoding a pixel: the
// size a JPEG's frame header (SOFn) or a PNG's IHDR states, and how many bytes a
// pixel takes once decoded (the components and their sampling, the bit depth).
// Enough to plan a photo's memory before the decoder allocates any of it.
//
// Threads: any.
#pragma once

#include <istream>
#include <string>

namespace vistorb {

struct PhotoHeader {
  int width = 0;
  int height = 0;
  // The decoder's picture: bytes per pixel, all planes together (a 4:2:0 JPEG 1.5,
  // an 8-bit RGB PNG 3, a 16-bit RGBA PNG 8).
  double decodedBytesPerPixel = 0.0;
  std::string reason;  // why no size could be read; empty when it was

  bool Known() const { return reason.empty(); }
};

// The photo's bytes from its start; a conversion reads them through the input's own
// descriptor (InputFileStream).
PhotoHeader ReadPhotoHeader(std::istream& photo);
// The photo at path, opened as an input is (a regular file only).
PhotoHeader ReadPhotoHeader(const std::string& path);

}  // namespace vistorb
