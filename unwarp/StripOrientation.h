// SPDX-License-Identifier: GPL-3.0-or-later
// Which way the strip faces on the canvas: turned round (yaw), so that the front the
// user chooses is in the middle, and turned half round for a camera mounted upside
// down. Both move whole samples of the engine's tables once, at set-up, so every
// frame is gathered already turned: no resampling and no cost per frame. A pitch or a
// roll tilts the sphere itself (a tilted camera levelled); the engine's table then
// maps every canvas pixel straight to the lens (unwarp/ViewTable.h), the yaw exact.
#pragma once

#include <cstddef>
#include <cstdint>

#include "unwarp/MallocArray.h"

namespace vistorb {

struct StripOrientation {
  // Positive turns the view to the right: the strip's content moves left, by whole
  // columns (degrees / 360 of the strip's width, rounded).
  double yawDegrees = 0.0;
  // The strip turned half round in its place: its top row becomes its bottom row
  // and its left column its right one. Applied before the yaw, so that the yaw
  // always turns the view as the user sees it.
  bool upsideDown = false;
  // The sphere turned as a camera turns, after the yaw: positive pitch raises the
  // view, positive roll turns it clockwise (unwarp/View.h).
  double pitchDegrees = 0.0;
  double rollDegrees = 0.0;

  bool Tilted() const { return pitchDegrees != 0.0 || rollDegrees != 0.0; }
};

// The columns the content moves left for a yaw, 0 ... columns - 1.
std::int32_t YawColumns(double yawDegrees, std::int32_t columns);

// Entry (row, column) of the turned table is the entry of the plain table that
// shows there.
struct TurnedPosition {
  std::int32_t rows = 0;
  std::int32_t columns = 0;
  std::int32_t shift = 0;
  bool halfTurn = false;

  std::size_t SourceIndex(std::int32_t row, std::int32_t column) const {
    std::int32_t shifted = column + shift;
    if (shifted >= columns) shifted -= columns;
    const std::int32_t sourceRow = halfTurn ? rows - 1 - row : row;
    const std::int32_t sourceColumn = halfTurn ? columns - 1 - shifted : shifted;
    return static_cast<std::size_t>(sourceRow) * static_cast<std::size_t>(columns) +
           static_cast<std::size_t>(sourceColumn);
  }
};

// The table (rows x columns, row-major) turned as the orientation says; the table
// itself when it says nothing, or when the table is empty.
template <typename Entry>
MallocArray<Entry> TurnTable(MallocArray<Entry> table, std::int32_t rows, std::int32_t columns,
                             const StripOrientation& orientation) {
  const TurnedPosition turn{rows, columns, YawColumns(orientation.yawDegrees, columns),
                            orientation.upsideDown};
  if (!table || (turn.shift == 0 && !turn.halfTurn)) return table;
  MallocArray<Entry> turned = AllocateMallocArray<Entry>(static_cast<std::size_t>(rows) *
                                                         static_cast<std::size_t>(columns));
  for (std::int32_t row = 0; row < rows; ++row) {
    Entry* target = turned.get() + static_cast<std::size_t>(row) * columns;
    for (std::int32_t column = 0; column < columns; ++column) {
      target[column] = table[turn.SourceIndex(row, column)];
    }
  }
  return turned;
}

}  // namespace vistorb
