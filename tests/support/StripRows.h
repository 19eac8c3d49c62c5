// SPDX-License-Identifier: GPL-3.0-or-later
// The rows of a canvas that the strip fills, told from the picture alone (rows
// with any pixel brighter than the black bands' compression noise), for tests that
// check where a viewer puts the horizon without asking the layout.
#pragma once

#include <opencv2/core.hpp>

namespace vistorb::testing {

struct StripRows {
  int first = -1;  // -1: no bright row
  int last = -1;
  // The strip's middle, from the canvas's top edge: the horizon.
  double Middle() const { return (first + last + 1) / 2.0; }
};

// For canvases of a lens bright everywhere (the sample clips' and the lens photos').
inline StripRows FindStripRows(const cv::Mat& canvas, double brightEnough = 100.0) {
  StripRows rows;
  for (int row = 0; row < canvas.rows; ++row) {
    double brightest = 0.0;
    cv::minMaxLoc(canvas.row(row).reshape(1), nullptr, &brightest);
    if (brightest < brightEnough) continue;
    if (rows.first < 0) rows.first = row;
    rows.last = row;
  }
  return rows;
}

}  // namespace vistorb::testing
