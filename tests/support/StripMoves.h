// SPDX-License-Identifier: GPL-3.0-or-later
// The whole-pixel moves of a strip that the orientation options make: what a test
// expects a turned strip to equal.
#pragma once

#include <opencv2/core.hpp>

namespace vistorb::testing {

// Column j of the result shows column j + shift of the source, wrapping round.
inline cv::Mat ShiftedLeft(const cv::Mat& source, int shift) {
  cv::Mat shifted(source.size(), source.type());
  const int rest = source.cols - shift;
  source.colRange(shift, source.cols).copyTo(shifted.colRange(0, rest));
  if (shift > 0) source.colRange(0, shift).copyTo(shifted.colRange(rest, source.cols));
  return shifted;
}

// Turned half round in its place.
inline cv::Mat HalfTurned(const cv::Mat& source) {
  cv::Mat turned;
  cv::flip(source, turned, -1);
  return turned;
}

}  // namespace vistorb::testing
