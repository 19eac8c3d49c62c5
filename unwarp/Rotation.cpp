// SPDX-License-Identifier: GPL-3.0-or-later
#include "unwarp/Rotation.h"

#include <cmath>
#include <numbers>

namespace vistorb {
namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

Rotation AboutVertical(double radians) {
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  return {{{c, -s, 0.0}, {s, c, 0.0}, {0.0, 0.0, 1.0}}};
}

// Ahead turns up.
Rotation AboutRight(double radians) {
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  return {{{c, 0.0, -s}, {0.0, 1.0, 0.0}, {s, 0.0, c}}};
}

// Up turns to the right: the view turns clockwise.
Rotation AboutAhead(double radians) {
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  return {{{1.0, 0.0, 0.0}, {0.0, c, s}, {0.0, -s, c}}};
}

}  // namespace

Rotation Combined(const Rotation& first, const Rotation& second) {
  Rotation both;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      double sum = 0.0;
      for (int k = 0; k < 3; ++k) sum += first.m[row][k] * second.m[k][column];
      both.m[row][column] = sum;
    }
  }
  return both;
}

Rotation CameraTurn(double yawDegrees, double pitchDegrees, double rollDegrees) {
  return Combined(Combined(AboutVertical(yawDegrees * kRadiansPerDegree),
                           AboutRight(pitchDegrees * kRadiansPerDegree)),
                  AboutAhead(rollDegrees * kRadiansPerDegree));
}

}  // namespace vistorb
