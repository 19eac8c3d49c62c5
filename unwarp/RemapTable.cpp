// SPDX-License-Identifier: GPL-3.0-or-later
#include "unwarp/RemapTable.h"

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>

#include "unwarp/Sampling.h"
#include "unwarp/UnwarpEngine.h"

namespace vistorb {
namespace {

constexpr double kPi = 3.1415926535898;
constexpr double kDegreesPerHalfTurn = 180.0;
constexpr float kFullTurn = 360.0f;

struct SourcePixel {
  std::int32_t x;
  std::int32_t y;
};

struct ExactPoint {
  double x;
  double y;
};

// The image's y axis points down, so angles turn counter-clockwise as the picture
// is viewed.
ExactPoint ExactRay(double centreX, double centreY, std::int32_t radius, double cosine,
                    double sine) {
  return ExactPoint{centreX + radius * cosine, centreY - radius * sine};
}

// Nearest pixel by truncation of the exact point.
SourcePixel SampleRay(double centreX, double centreY, std::int32_t radius, double cosine,
                      double sine) {
  const ExactPoint point = ExactRay(centreX, centreY, radius, cosine, sine);
  return SourcePixel{static_cast<std::int32_t>(point.x), static_cast<std::int32_t>(point.y)};
}

}  // namespace

AngleSweep SweepAngles(float startAngle, float endAngle, std::int32_t columns) {
  AngleSweep sweep;
  if (columns <= 0) {
    return sweep;
  }
  sweep.cosines.resize(columns);
  sweep.sines.resize(columns);
  const float span = endAngle - startAngle;
  const float step = span / static_cast<float>(columns);
  sweep.step = step;

  float angle = startAngle;
  std::int32_t pass = 0;
  do {
    const double theta = static_cast<double>(angle) * kPi / kDegreesPerHalfTurn;
    const std::int32_t column = std::min(pass, columns - 1);
    sweep.cosines[column] = std::cos(theta);
    sweep.sines[column] = std::sin(theta);
    sweep.lastAngle = angle;
    ++pass;
    angle = angle + step;
  } while (static_cast<double>(angle) <= static_cast<double>(endAngle) || pass < columns);
  sweep.passes = pass;
  return sweep;
}

// Fills a table of the engine's rows x columns, one entry per ray: entry(row,
// cosine, sine). Each row reuses the one angle sweep: a sine and cosine per column,
// not per pass of every row.
template <typename Entry, typename MakeEntry>
void FillRayTable(const UnwarpEngine& engine, Entry* table, MakeEntry entryOf) {
  const std::int32_t rows = engine.tableRows();
  const std::int32_t cols = engine.tableCols();
  if (rows <= 0 || cols <= 0) {
    return;
  }
  const AngleSweep sweep = SweepAngles(0.0f, kFullTurn, cols);
  cv::parallel_for_(cv::Range(0, rows), [&](const cv::Range& range) {
    for (std::int32_t row = range.start; row < range.end; ++row) {
      Entry* entry = table + static_cast<std::size_t>(row) * cols;
      for (std::int32_t column = 0; column < cols; ++column) {
        entry[column] = entryOf(row, sweep.cosines[column], sweep.sines[column]);
      }
    }
  });
}

void BuildOffsetTable(UnwarpEngine& engine) {
  const double centreX = engine.centreX();
  const double centreY = engine.centreY();
  const std::int64_t pixelStride = engine.pixelStride();
  const std::int64_t rowStride = engine.rowStride();
  const std::int64_t maxOffset = engine.maxOffset();
  FillRayTable(engine, engine.offsetTable_.get(),
               [&](std::int32_t row, double cosine, double sine) {
                 const SourcePixel pixel = SampleRay(centreX, centreY, row, cosine, sine);
                 const std::int64_t offset = pixel.x * pixelStride + pixel.y * rowStride;
                 return static_cast<std::int32_t>(std::clamp<std::int64_t>(offset, 0, maxOffset));
               });
}

LinearSplit SplitCoordinate(double coordinate) {
  const double whole = std::floor(coordinate);
  return LinearSplit{
      static_cast<std::int32_t>(whole),
      static_cast<std::int32_t>(std::floor((coordinate - whole) * kLinearWeightOne + 0.5))};
}

void BuildLinearTable(UnwarpEngine& engine) {
  const double centreX = engine.centreX();
  const double centreY = engine.centreY();
  FillRayTable(engine, engine.linearTable_.get(),
               [&](std::int32_t row, double cosine, double sine) {
                 const ExactPoint point = ExactRay(centreX, centreY, row, cosine, sine);
                 return LinearWeights{static_cast<std::uint8_t>(SplitCoordinate(point.x).weight),
                                      static_cast<std::uint8_t>(SplitCoordinate(point.y).weight)};
               });
}

}  // namespace vistorb
