// SPDX-License-Identifier: GPL-3.0-or-later
// The body of LensCoordinates (unwarp/LensCoordinates.h) for a type of side-by-side
// floats, included by the file of each width. Everything here has internal linkage:
// each file compiles it for its own instruction set, and no copy of it may be taken
// for another's.
#pragma once

#include <cstdint>

#include "unwarp/LensCoordinates.h"

namespace vistorb {
namespace {

// atan(a) for 0 <= a <= 1, within 2.5e-7 radians: an odd polynomial fitted to the
// least maximum error, without a branch.
template <typename Floats>
Floats AtanOfUnit(Floats a) {
  const Floats a2 = a * a;
  Floats sum = Floats::All(0.00681180f);
  sum = Floats::All(-0.03360427f) + a2 * sum;
  sum = Floats::All(0.07962374f) + a2 * sum;
  sum = Floats::All(-0.13233347f) + a2 * sum;
  sum = Floats::All(0.19807818f) + a2 * sum;
  sum = Floats::All(-0.33317368f) + a2 * sum;
  sum = Floats::All(0.99999611f) + a2 * sum;
  return a * sum;
}

template <typename Floats>
void LensCoordinatesOf(const LensRoad& road, const RowDirections& row, const float* p,
                       const float* q, std::int32_t count, float* lensX, float* lensY,
                       std::uint8_t* seen) {
  const Floats quarterTurn = Floats::All(1.57079637f);  // pi / 2 in single precision
  const Floats zero = Floats::All(0.0f);
  const Floats tiny = Floats::All(1e-30f);
  const Floats top = Floats::All(road.topLatitude);
  const Floats rowsPerRadian = Floats::All(road.canvasRowsPerRadian);
  const Floats placementTop = Floats::All(road.placementTop);
  const Floats placementBottom = Floats::All(road.placementBottom);
  const Floats stripRowsPerCanvasRow = Floats::All(road.stripRowsPerCanvasRow);
  const Floats lastStripRow = Floats::All(road.lastStripRow);
  const Floats half = Floats::All(0.5f);
  const Floats one = Floats::All(1.0f);
  const Floats turnedSine = Floats::All(road.upsideDown ? -1.0f : 1.0f);
  const Floats angleCos = Floats::All(road.angleCos);
  const Floats angleSin = Floats::All(road.angleSin);
  Floats a[3];
  Floats b[3];
  Floats c[3];
  for (int axis = 0; axis < 3; ++axis) {
    a[axis] = Floats::All(row.a[axis]);
    b[axis] = Floats::All(row.b[axis]);
    c[axis] = Floats::All(row.c[axis]);
  }
  for (std::int32_t column = 0; column < count; column += Floats::kCount) {
    const Floats pc = Floats::Load(p + column);
    const Floats qc = Floats::Load(q + column);
    const Floats x = a[0] + pc * b[0] + qc * c[0];
    const Floats y = a[1] + pc * b[1] + qc * c[1];
    const Floats z = a[2] + pc * b[2] + qc * c[2];
    const Floats across = Sqrt(x * x + y * y);
    const Floats up = Abs(z);
    // atan2(z, across), from the octant's atan.
    const Floats steep = Greater(up, across);
    Floats angle = AtanOfUnit<Floats>(Min(up, across) / Max(Max(up, across), tiny));
    angle = Choose(steep, quarterTurn - angle, angle);
    const Floats latitude = Choose(Greater(zero, z), zero - angle, angle);
    const Floats canvasRow = (top - latitude) * rowsPerRadian;
    Both(AtLeast(canvasRow, placementTop), Greater(placementBottom, canvasRow))
        .StoreMask(seen + column);
    Floats radius = (canvasRow - placementTop) * stripRowsPerCanvasRow - half;
    radius = Min(Max(radius, zero), lastStripRow);
    // Turned half round, the strip shows the other way round and upside down.
    if (road.upsideDown) radius = lastStripRow - radius;
    const Floats level = Greater(across, zero);
    const Floats inverse = Choose(level, one / Max(across, tiny), zero);
    const Floats cosine = Choose(level, x * inverse, one);
    const Floats sine = y * inverse * turnedSine;
    const Floats rayCos = cosine * angleCos - sine * angleSin;
    const Floats raySin = sine * angleCos + cosine * angleSin;
    (Floats::All(road.centreX) + radius * rayCos).Store(lensX + column);
    (Floats::All(road.centreY) - radius * raySin).Store(lensY + column);
  }
}

}  // namespace
}  // namespace vistorb
