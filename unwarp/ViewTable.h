// SPDX-License-Identifier: GPL-3.0-or-later
// The table of a written picture whose pixels are not the strip's own (a canvas
// scaled to a width, the sphere tilted, a flat view): each pixel maps straight to a
// lens coordinate, once, when the table is built (nearest: the lens pixel of the
// truncated coordinate, as the strip's own table takes it; linear: the 2 x 2 block
// around the exact coordinate and its weights), so a frame costs one gather and
// nothing is resampled twice. A pixel whose direction the strip never saw (above or
// below its rows on the canvas) stays black.
//
// The road of one pixel: its direction in the written picture (an equirectangular
// canvas or a pinhole camera), turned into the sphere of the unturned canvas; that
// direction's place on the canvas as it lies on the sphere; the canvas place on the
// strip (as the bilinear fit of the strip into its placement rows has it, pixel
// centres on pixel centres); the strip place in the lens (row r: radius r, column j:
// the angle j x 360 / columns counter-clockwise from the right).
//
// Threads: Build runs its own parallel loop; the gathers are called from the engine's,
// each writing only the rows it is given. A table is built by one thread at a time, and
// not while it is gathered from.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

#include "unwarp/MallocArray.h"
#include "unwarp/Rotation.h"
#include "unwarp/Sampling.h"
#include "unwarp/View.h"

namespace vistorb {

// How a canvas lies on the sphere: its columns span the full circle from -180
// degrees at its left edge to 180 at its right (the middle looks ahead), its rows the
// latitudes from topLatitude at its top edge to bottomLatitude at its bottom, evenly.
struct CanvasOnSphere {
  double topLatitude = 90.0;
  double bottomLatitude = -90.0;
};

// The strip of an engine, in its lens and on its unturned canvas.
struct StripSource {
  double centreX = 0.0;  // the lens centre within the lens square
  double centreY = 0.0;
  std::int32_t rows = 0;  // tableRows, tableCols
  std::int32_t cols = 0;
  bool upsideDown = false;  // the strip turned half round in its placement
  std::int32_t pixelStride = 3;
  std::int32_t rowStride = 0;
  std::int32_t maxOffset = 0;
  std::int32_t canvasWidth = 0;
  std::int32_t canvasHeight = 0;
  cv::Rect placement;  // of the strip on the canvas: full rows
  CanvasOnSphere sphere;
};

// What is written: width x height pixels, an equirectangular canvas lying on the
// sphere as `sphere` says, or a flat view of horizontal field of view fovDegrees.
struct WrittenPicture {
  enum class Projection { Equirectangular, Rectilinear };
  Projection projection = Projection::Equirectangular;
  std::int32_t width = 0;
  std::int32_t height = 0;
  CanvasOnSphere sphere;
  double fovDegrees = 90.0;
};

class ViewTable {
 public:
  // Rows firstRow ... firstRow + rowCount - 1 of the picture, each pixel looking
  // where turn takes its direction. Reuses the memory of an earlier table of the
  // same size.
  void Build(const StripSource& strip, const WrittenPicture& picture, const Rotation& turn,
             Sampling sampling, std::int32_t firstRow, std::int32_t rowCount);

  std::int32_t firstRow() const { return firstRow_; }
  std::int32_t rowCount() const { return rowCount_; }
  // The rows built that have a pixel the strip saw: [firstSeenRow, seenRowEnd).
  std::int32_t firstSeenRow() const { return firstSeenRow_; }
  std::int32_t seenRowEnd() const { return seenRowEnd_; }
  // Whether pixel (row, column) of the picture (within the rows built) was seen.
  bool Seen(std::int32_t row, std::int32_t column) const;

  // Writes row (of the picture, within the rows built) into target: width pixels,
  // black where the strip saw nothing. lensBase: the lens square's first pixel;
  // readableBytes: the frame's bytes from there on; wide: a 4-byte load at any
  // table offset stays inside the frame.
  void GatherRow(std::int32_t row, const std::uint8_t* lensBase, std::size_t readableBytes,
                 bool wide, std::uint8_t* target) const;
  // Rows row ... row + count - 1 the same way, into rows of rowBytes each from target;
  // rows seen whole, nearest, column by column (neighbours in a column lie close in
  // the lens, so its cache lines are read once).
  void GatherRows(std::int32_t row, std::int32_t count, const std::uint8_t* lensBase,
                  std::size_t readableBytes, bool wide, std::uint8_t* target,
                  std::size_t rowBytes) const;

 private:
  // Seen pixels of one row: [first, first + count).
  struct Span {
    std::int32_t first;
    std::int32_t count;
  };

  bool SeenWhole(std::int32_t row) const;
  void BuildRow(const StripSource& strip, const WrittenPicture& picture, const Rotation& turn,
                std::int32_t row);

  Sampling sampling_ = Sampling::Nearest;
  std::int32_t width_ = 0;
  std::int32_t firstRow_ = 0;
  std::int32_t rowCount_ = 0;
  std::int32_t firstSeenRow_ = 0;
  std::int32_t seenRowEnd_ = 0;
  std::size_t lensRowStride_ = 0;
  MallocArray<std::int32_t> offsets_;
  MallocArray<LinearWeights> weights_;
  std::size_t allocated_ = 0;
  std::vector<std::vector<Span>> spans_;  // per row built
  // What each column's direction is made of (see BuildRow).
  std::vector<float> columnP_;
  std::vector<float> columnQ_;
};

}  // namespace vistorb
