// SPDX-License-Identifier: GPL-3.0-or-later
#include "unwarp/OutputLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vistorb {
namespace {

std::int32_t MakeEven(std::int32_t value) { return value % 2 == 0 ? value : value - 1; }

// Rows of black below (Panorama) or around (Cylinder) the strip. An absurdly
// small ratio saturates instead of overflowing; the canvas then cannot be had.
std::int32_t FillerHeight(std::int32_t stripRows, float projectionMode, bool panorama) {
  if (!panorama) {
    return 2 * stripRows;
  }
  const double filler = stripRows / static_cast<double>(projectionMode);
  const double limit = std::numeric_limits<std::int32_t>::max() - stripRows;
  return static_cast<std::int32_t>(std::min(filler, limit));
}

// The canvas rows above the black band; q and its ceiling are held in single
// precision.
std::int32_t PanoramaPlacementHeight(std::int32_t outHeight, float projectionMode) {
  const float share = static_cast<float>(outHeight / (static_cast<double>(projectionMode) + 1.0));
  const float bandRows = std::ceil(share);
  return outHeight - static_cast<std::int32_t>(std::min<double>(bandRows, outHeight));
}

// The canvas at an even width of at most maxWidth: every row boundary (the canvas's
// end, the placement's top and bottom) moves in proportion, rounded to the nearest
// row, so the bands keep their share of the height.
OutputLayout ScaledToWidth(const OutputLayout& layout, std::int32_t maxWidth) {
  const std::int32_t width = MakeEven(maxWidth);
  if (maxWidth <= 0 || layout.outWidth <= width || width <= 0) return layout;
  const double scale = static_cast<double>(width) / layout.outWidth;
  const auto rowsOf = [](double rows) { return static_cast<std::int32_t>(std::lround(rows)); };
  OutputLayout scaled;
  scaled.outWidth = width;
  scaled.outHeight = MakeEven(rowsOf(layout.outHeight * scale));
  const double rowScale =
      layout.outHeight > 0 ? static_cast<double>(scaled.outHeight) / layout.outHeight : 0.0;
  const std::int32_t top = rowsOf(layout.placement.y * rowScale);
  const std::int32_t bottom =
      std::min(scaled.outHeight, rowsOf(layout.placement.br().y * rowScale));
  scaled.placement = cv::Rect(0, top, width, std::max(0, bottom - top));
  return scaled;
}

}  // namespace

OutputLayout ComputeOutputLayout(std::int32_t stripRows, std::int32_t stripCols,
                                 float projectionMode, bool compressWidth, std::int32_t maxWidth) {
  // Negative ratios never come from the settings; they get the Cylinder layout.
  const bool panorama = projectionMode > 0.0f;
  const std::int32_t filler = FillerHeight(stripRows, projectionMode, panorama);

  OutputLayout layout;
  layout.outHeight = MakeEven(stripRows + filler);
  layout.outWidth = MakeEven(compressWidth ? stripCols / 2 : stripCols);

  std::int32_t placementHeight = layout.outHeight;
  std::int32_t placementY = 0;
  if (filler != 0) {
    if (panorama) {
      placementHeight = PanoramaPlacementHeight(layout.outHeight, projectionMode);
    } else {
      placementHeight = layout.outHeight / 3;
      placementY = placementHeight;
    }
  }
  layout.placement = cv::Rect(0, placementY, layout.outWidth, placementHeight);
  return ScaledToWidth(layout, maxWidth);
}

double HorizonRow(const cv::Rect& placement) { return placement.y + placement.height / 2.0; }

}  // namespace vistorb
