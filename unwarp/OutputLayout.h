// SPDX-License-Identifier: GPL-3.0-or-later
// Canvas size and strip placement for the two layouts: Cylinder (projectionMode
// 0) puts the strip in the middle third of a canvas three strips high; Panorama
// (projectionMode above 0, the ratio of strip to filler height) puts it at the top
// with a black band below. A canvas wider than a given width is scaled down to it,
// bands and strip alike, so that the output plays on devices that decode no wider.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

namespace vistorb {

struct OutputLayout {
  std::int32_t outWidth = 0;   // even
  std::int32_t outHeight = 0;  // even
  cv::Rect placement;          // where the resized strip lies: x 0, width outWidth
};

// stripRows x stripCols is the raw strip (tableRows x tableCols). maxWidth above 0:
// a canvas wider than that is scaled to the even width at most maxWidth, its height
// (even) and the placement's rows in proportion.
OutputLayout ComputeOutputLayout(std::int32_t stripRows, std::int32_t stripCols,
                                 float projectionMode, bool compressWidth,
                                 std::int32_t maxWidth = 0);

// The canvas row on which the middle of the strip placed there lies, counted from the
// canvas's top edge (a half for the boundary between two rows): the panorama's
// horizon, which a viewer shows straight ahead.
double HorizonRow(const cv::Rect& placement);

}  // namespace vistorb
