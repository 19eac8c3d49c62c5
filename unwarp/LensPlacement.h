// Where the engine takes the lens from: detected as the window does, fitted to the
// bright region itself, or placed by hand. Pure functions; any thread.
#pragma once

#include <opencv2/core.hpp>
#include <optional>

namespace vistorb {

struct LensPlacement {
  enum class Mode {
    Detect,  // the largest bright box, its centre pulled toward the frame centre
    Fit,     // the largest bright box, centred on itself
    Manual,  // the circle below
  };
  Mode mode = Mode::Detect;
  // Manual: the lens centre and radius in pixels of the input picture.
  double centreX = 0.0;
  double centreY = 0.0;
  double radius = 0.0;
};

// The lens square for this first frame (8-bit BGR). A circle placed by hand gives
// (X - R, Y - R, 2R, 2R), its centre and radius rounded to whole pixels; none when
// that square, or a radius below one pixel, does not fit in the frame.
std::optional<cv::Rect> LensSquareFor(const LensPlacement& placement, const cv::Mat& frame);

}  // namespace vistorb
