// SPDX-License-Identifier: GPL-3.0-or-later
// The polar map of the lens circle: strip row r samples the circle of radius r
// around the lens centre, strip column j the ray at the angle reached after j
// single-precision steps of 360° / columns. Built once per conversion.
#pragma once

#include <cstdint>
#include <vector>

namespace vistorb {

class UnwarpEngine;

// The angles one row of samples passes through. The angle accumulates in single
// precision, so the sweep makes at least columns passes and goes on while the
// angle has not passed the end angle; every pass beyond the last column
// overwrites that column. Every row of a table takes the same passes.
struct AngleSweep {
  float step = 0.0f;  // (end angle - start angle) / columns
  std::int32_t passes = 0;
  float lastAngle = 0.0f;       // the angle of the last pass, held by the last column
  std::vector<double> cosines;  // per column, of the angle that column keeps
  std::vector<double> sines;
};

AngleSweep SweepAngles(float startAngle, float endAngle, std::int32_t columns);

// Fills the engine's offset table (tableRows x tableCols, allocated by the caller)
// with the byte offset of each sample from the lens square's first pixel, clamped
// to 0 ... maxOffset: row r samples radius r, columns sweep 0° to 360°.
void BuildOffsetTable(UnwarpEngine& engine);

// One coordinate split for bilinear sampling: the first of the two pixels (the
// truncated coordinate, as the offset table has it) and the weight of the second, in
// 64ths rounded to nearest. Coordinates lie inside 0 ... side - 1.
struct LinearSplit {
  std::int32_t first;
  std::int32_t weight;
};
LinearSplit SplitCoordinate(double coordinate);

// Fills the engine's linear weights (tableRows x tableCols, allocated by the caller)
// from the same exact coordinates that BuildOffsetTable truncates.
void BuildLinearTable(UnwarpEngine& engine);

}  // namespace vistorb
