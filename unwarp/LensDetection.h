// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the lens (a bright disc on a dark surround) on the first frame, and the
// square around it whose centre and half side become the lens centre and radius.
// Pure functions of the image; any thread.
#pragma once

#include <opencv2/core.hpp>

namespace vistorb {

// Bounding box of the outer bright region (grey above 40) with the largest box
// area; the first of equal boxes wins; (0, 0, 0, 0) when nothing is bright.
// image: 8-bit BGR.
cv::Rect FindLargestContourRect(const cv::Mat& image);

// The even-sided square around the largest bright box, its centre pulled 38 % of
// the way toward the frame centre and kept inside the frame. image: 8-bit BGR.
cv::Rect DetectLensSquare(const cv::Mat& image);

// The same square without the pull: centred on the bright box itself, for a lens
// mounted off-centre. image: 8-bit BGR.
cv::Rect FitLensSquare(const cv::Mat& image);

// How the lens square of a conversion is had: detected (as the window does),
// fitted to the bright region, or given by the user.
struct LensChoice {
  enum class Kind { Detect, Fit, Given };
  Kind kind = Kind::Detect;
  cv::Rect square;  // Given only
};

// A square of an even, positive side that lies wholly inside the frame.
bool LensSquareFits(const cv::Rect& square, const cv::Size& frame);

// The lens square of the choice; a given square that does not fit the frame gives
// the empty square, as a frame without a lens does.
cv::Rect ChooseLensSquare(const cv::Mat& image, const LensChoice& choice);

}  // namespace vistorb
