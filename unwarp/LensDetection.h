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

// The same square without the pull: centred on the largest bright box itself, for
// a lens mounted off the frame centre; kept inside the frame as well. image: 8-bit
// BGR.
cv::Rect FitLensSquare(const cv::Mat& image);

}  // namespace vistorb
