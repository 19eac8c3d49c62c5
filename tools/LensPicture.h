// SPDX-License-Identifier: GPL-3.0-or-later
// Paints the pictures of a sample clip into 8-bit YUV 4:2:0 planes: a bright lens
// disc on a dark surround, coloured sectors by angle (orientation), rings by radius,
// and a white marker that turns around the centre from one picture to the next.
#pragma once

#include <cstdint>
#include <vector>

namespace vistorb::sample {

struct LensGeometry {
  int width = 0;
  int height = 0;
  bool lens = true;
  int centreX = 0;
  int centreY = 0;
  int radius = 0;
  bool fullRange = false;  // 0..255 levels instead of 16..235 (chroma 16..240)
};

struct YuvPlanes {
  std::uint8_t* data[3] = {};
  int linesize[3] = {};
};

class LensPicture {
 public:
  // Degrees the marker turns per picture, counter-clockwise as seen.
  static constexpr double MARKER_STEP_DEGREES = 10.0;

  explicit LensPicture(const LensGeometry& geometry);

  // Writes picture number pictureIndex (0 for the first) into planes of the
  // geometry's size; chroma planes have half the width and height, rounded up.
  void Paint(int pictureIndex, const YuvPlanes& planes) const;

 private:
  void PaintBackground();
  void PaintMarker(int pictureIndex, const YuvPlanes& planes) const;

  LensGeometry geometry_;
  int chromaWidth_;
  int chromaHeight_;
  // The still part of every picture, painted once.
  std::vector<std::uint8_t> luma_;
  std::vector<std::uint8_t> blueDifference_;
  std::vector<std::uint8_t> redDifference_;
};

}  // namespace vistorb::sample
