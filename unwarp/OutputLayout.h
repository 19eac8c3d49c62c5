// SPDX-License-Identifier: GPL-3.0-or-later
// Canvas size and strip placement for the two layouts: Cylinder (projectionMode
// 0) puts the strip in the middle third of a canvas three strips high; Panorama
// (projectionMode above 0, the ratio of strip to filler height) puts it at the top
// with a black band below.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

namespace vistorb {

struct OutputLayout {
  std::int32_t outWidth = 0;   // even
  std::int32_t outHeight = 0;  // even
  cv::Rect placement;          // where the resized strip lies: x 0, width outWidth
};

// stripRows x stripCols is the raw strip (tableRows x tableCols).
OutputLayout ComputeOutputLayout(std::int32_t stripRows, std::int32_t stripCols,
                                 float projectionMode, bool compressWidth);

}  // namespace vistorb
