// SPDX-License-Identifier: GPL-3.0-or-later
#include "unwarp/PhotoSphere.h"

#include <algorithm>
#include <cmath>

namespace vistorb {

PhotoSpherePlacement PlaceOnSphere(const PanoramaFacts& panorama) {
  PhotoSpherePlacement placed;
  placed.fullWidth = panorama.width;
  placed.fullHeight = panorama.width / 2;
  placed.croppedWidth = panorama.width;
  // The crop's height counts the panorama's square pixels: a half-width canvas's
  // rows are half as tall in angle as its columns are wide, so they count half.
  // Viewers stretch the picture's rows over the crop's height, and so show that
  // canvas unstretched.
  const double rowsPerCanvasRow = panorama.halfWidth ? 0.5 : 1.0;
  placed.croppedHeight = std::clamp(
      static_cast<int>(std::lround(panorama.height * rowsPerCanvasRow)), 0, placed.fullHeight);
  if (panorama.height <= 0) return placed;
  const double scale = static_cast<double>(placed.croppedHeight) / panorama.height;
  const double top = placed.fullHeight / 2.0 - panorama.horizonRow * scale;
  placed.croppedTop = static_cast<int>(
      std::clamp<long>(std::lround(top), 0, placed.fullHeight - placed.croppedHeight));
  return placed;
}

}  // namespace vistorb
