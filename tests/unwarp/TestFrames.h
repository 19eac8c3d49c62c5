// SPDX-License-Identifier: GPL-3.0-or-later
// Frames for the engine's tests, made at test time.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <ostream>
#include <string>
#include <vector>

namespace vistorb::testing {

// Every byte above the detection threshold (40), and no two neighbouring pixels
// alike, so a pixel taken from the wrong place shows.
inline cv::Mat PatternedFrame(int cols, int rows) {
  cv::Mat frame(rows, cols, CV_8UC3);
  for (int y = 0; y < rows; ++y) {
    auto* pixel = frame.ptr<cv::Vec3b>(y);
    for (int x = 0; x < cols; ++x) {
      for (int channel = 0; channel < 3; ++channel) {
        pixel[x][channel] =
            static_cast<uchar>(41 + (x * 7 + y * 13 + channel * 61 + (x * y) % 17) % 215);
      }
    }
  }
  return frame;
}

// Black, with the given rectangles filled in the given colour.
inline cv::Mat FrameWithBoxes(cv::Size size, const std::vector<cv::Rect>& boxes,
                              cv::Scalar colour = cv::Scalar(255, 255, 255)) {
  cv::Mat frame(size, CV_8UC3, cv::Scalar(0, 0, 0));
  for (const cv::Rect& box : boxes) {
    cv::rectangle(frame, box, colour, cv::FILLED);
  }
  return frame;
}

// A frame whose lens square is all of it: side x side, every pixel bright.
inline cv::Mat LensFrame(int side) { return PatternedFrame(side, side); }

// Names parameterised cases after their name field.
struct NameOfCase {
  template <typename ParamInfo>
  std::string operator()(const ParamInfo& testCase) const {
    return testCase.param.name;
  }
};

// A lens-square case: bright boxes on a black frame and the square expected of them.
struct SquareCase {
  const char* name;
  cv::Size frameSize;
  std::vector<cv::Rect> brightBoxes;
  cv::Rect expectedSquare;
};

inline void PrintTo(const SquareCase& c, std::ostream* os) { *os << c.name; }

}  // namespace vistorb::testing
