// SPDX-License-Identifier: GPL-3.0-or-later
// The view table's per-pixel arithmetic: the exact lens coordinates of a row of
// directions. Eight pixels at a time where the processor has AVX2, else four (SSE, or
// plain floats elsewhere), with the same IEEE single-precision operations in the same
// order either way, so that a pixel comes out the same on any machine and wherever it
// lies in its row. A moving view's table is made again for every picture.
//
// Threads: pure functions; any.
#pragma once

#include <cstdint>

namespace vistorb {

// The constants of the road from a direction in the canvas's sphere to the lens (see
// unwarp/ViewTable.h).
struct LensRoad {
  float topLatitude;  // radians, of the canvas's top edge
  float canvasRowsPerRadian;
  float placementTop;  // the strip's rows on the canvas
  float placementBottom;
  float stripRowsPerCanvasRow;
  float lastStripRow;
  float centreX;  // the lens centre within the lens square
  float centreY;
  bool upsideDown;
  // The angle of strip column j is the longitude plus this, so that column j samples
  // the canvas's columns around (j + 0.5) x width / columns.
  float angleCos;
  float angleSin;
};

// The directions of one row's pixels in the canvas's sphere (x ahead, y right, z up):
// a + p[column] b + q[column] c.
struct RowDirections {
  float a[3];
  float b[3];
  float c[3];
};

// The pixels computed together; a row's arrays are padded to a multiple of it.
inline constexpr std::int32_t kLensLanes = 8;

// The exact lens coordinates (within the lens square) of count directions, and whether
// the strip saw each (seen 0 where it did not). count: a multiple of kLensLanes.
void LensCoordinates(const LensRoad& road, const RowDirections& row, const float* p, const float* q,
                     std::int32_t count, float* lensX, float* lensY, std::uint8_t* seen);

// The same four pixels at a time, and (on x86-64, where the processor has AVX2) eight.
void LensCoordinatesFour(const LensRoad& road, const RowDirections& row, const float* p,
                         const float* q, std::int32_t count, float* lensX, float* lensY,
                         std::uint8_t* seen);
#if defined(__x86_64__)
bool HasAvx2();
void LensCoordinatesEight(const LensRoad& road, const RowDirections& row, const float* p,
                          const float* q, std::int32_t count, float* lensX, float* lensY,
                          std::uint8_t* seen);
#endif

}  // namespace vistorb
