// SPDX-License-Identifier: GPL-3.0-or-later
#include "photo/Orientation.h"

#include <opencv2/core.hpp>

namespace vistorb {
namespace {

// Orientations 5 to 8 store the picture on its side.
bool OnItsSide(int orientation) { return orientation >= 5 && orientation <= 8; }

}  // namespace

cv::Mat Upright(const cv::Mat& stored, int orientation) {
  cv::Mat upright;
  switch (orientation) {
    case 2:  // mirrored left to right
      cv::flip(stored, upright, 1);
      break;
    case 3:
      cv::rotate(stored, upright, cv::ROTATE_180);
      break;
    case 4:  // mirrored top to bottom
      cv::flip(stored, upright, 0);
      break;
    case 5:  // mirrored along the main diagonal
      cv::transpose(stored, upright);
      break;
    case 6:
      cv::rotate(stored, upright, cv::ROTATE_90_CLOCKWISE);
      break;
    case 7:  // mirrored along the other diagonal
      cv::transpose(stored, upright);
      cv::rotate(upright, upright, cv::ROTATE_180);
      break;
    case 8:
      cv::rotate(stored, upright, cv::ROTATE_90_COUNTERCLOCKWISE);
      break;
    default:
      return stored;
  }
  return upright;
}

cv::Size UprightSize(const cv::Size& stored, int orientation) {
  return OnItsSide(orientation) ? cv::Size(stored.height, stored.width) : stored;
}

}  // namespace vistorb
