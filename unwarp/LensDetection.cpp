// SPDX-License-Identifier: GPL-3.0-or-later
#include "unwarp/LensDetection.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace vistorb {
namespace {

constexpr double kBrightThreshold = 40.0;
constexpr double kBrightValue = 255.0;
// The lens centre lies 38 % of the way from the box centre to the frame centre.
constexpr double kBoxCentreWeight = 0.62;
constexpr double kFrameCentreWeight = 0.38;

}  // namespace

cv::Rect FindLargestContourRect(const cv::Mat& image) {
  cv::Rect largest(0, 0, 0, 0);
  int bestArea = 0;

  cv::Mat grey;
  cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY, 1);
  cv::threshold(grey, grey, kBrightThreshold, kBrightValue, cv::THRESH_BINARY);
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(grey, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, cv::Point(0, 0));

  for (const std::vector<cv::Point>& contour : contours) {
    const cv::Rect box = cv::boundingRect(contour);
    const int area = box.width * box.height;
    if (area > bestArea) {
      largest = box;
      bestArea = area;
    }
  }
  return largest;
}

namespace {

// The even-sided square around the largest bright box, its centre weighted between
// the box centre and the frame centre, kept inside the frame.
cv::Rect SquareAroundBrightBox(const cv::Mat& image, double boxCentreWeight,
                               double frameCentreWeight) {
  const cv::Rect box = FindLargestContourRect(image);
  const int cols = image.cols;
  const int rows = image.rows;
  const double frameCentreX = cols / 2;
  const double frameCentreY = rows / 2;

  const int shorterSide = std::min(cols, rows);
  const int meanBoxSide = (box.width + box.height) / 2;
  const int halfSide = std::min(shorterSide, meanBoxSide) / 2;
  const int side = 2 * halfSide;

  const int boxCentreX = box.x + box.width / 2;
  const int boxCentreY = box.y + box.height / 2;
  int x =
      static_cast<int>(boxCentreWeight * boxCentreX + frameCentreWeight * frameCentreX - halfSide);
  int y =
      static_cast<int>(boxCentreWeight * boxCentreY + frameCentreWeight * frameCentreY - halfSide);
  x = std::min(std::max(x, 0), cols - side);
  y = std::min(std::max(y, 0), rows - side);
  return cv::Rect(x, y, side, side);
}

}  // namespace

cv::Rect DetectLensSquare(const cv::Mat& image) {
  return SquareAroundBrightBox(image, kBoxCentreWeight, kFrameCentreWeight);
}

cv::Rect FitLensSquare(const cv::Mat& image) { return SquareAroundBrightBox(image, 1.0, 0.0); }

bool LensSquareFits(const cv::Rect& square, const cv::Size& frame) {
  return square.width > 0 && square.width == square.height && square.width % 2 == 0 &&
         square.x >= 0 && square.y >= 0 && square.width <= frame.width - square.x &&
         square.height <= frame.height - square.y;
}

cv::Rect ChooseLensSquare(const cv::Mat& image, const LensChoice& choice) {
  switch (choice.kind) {
    case LensChoice::Kind::Fit:
      return FitLensSquare(image);
    case LensChoice::Kind::Given:
      return LensSquareFits(choice.square, image.size()) ? choice.square : cv::Rect();
    case LensChoice::Kind::Detect:
      break;
  }
  return DetectLensSquare(image);
}

}  // namespace vistorb
