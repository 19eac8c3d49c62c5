// SPDX-License-Identifier: GPL-3.0-or-later
// Turns of directions in space, as a camera turns (unwarp/View.h has the directions).
// Plain values; any thread.
#pragma once

namespace vistorb {

// A turn of directions: x ahead, y to the right, z up.
struct Rotation {
  double m[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
};

// The turn of a camera that looks yaw to the right, then pitch up, then rolls
// clockwise: it takes directions seen by the camera into the directions they have in
// the sphere.
Rotation CameraTurn(double yawDegrees, double pitchDegrees, double rollDegrees);
// first, then second within it: first x second.
Rotation Combined(const Rotation& first, const Rotation& second);

}  // namespace vistorb
