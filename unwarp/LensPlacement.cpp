#include "unwarp/LensPlacement.h"

#include <cmath>

#include "unwarp/LensDetection.h"

namespace vistorb {

std::optional<cv::Rect> LensSquareFor(const LensPlacement& placement, const cv::Mat& frame) {
  switch (placement.mode) {
    case LensPlacement::Mode::Detect:
      return DetectLensSquare(frame);
    case LensPlacement::Mode::Fit:
      return FitLensSquare(frame);
    case LensPlacement::Mode::Manual:
      break;
  }
  const double centreX = std::round(placement.centreX);
  const double centreY = std::round(placement.centreY);
  const double radius = std::round(placement.radius);
  // Compared as doubles, so that no value is too large to be held first.
  if (!(radius >= 1.0) || centreX - radius < 0.0 || centreY - radius < 0.0 ||
      centreX + radius > frame.cols || centreY + radius > frame.rows) {
    return std::nullopt;
  }
  const int half = static_cast<int>(radius);
  return cv::Rect(static_cast<int>(centreX) - half, static_cast<int>(centreY) - half, 2 * half,
                  2 * half);
}

}  // namespace vistorb
