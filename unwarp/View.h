// SPDX-License-Identifier: GPL-3.0-or-later
// What the engine writes: the sphere on its canvas, or a flat (rectilinear) view cut
// from it, and where a view looks. Directions: yaw to the right, pitch up, roll
// clockwise as the view sees it; a view turns as a camera does, about the vertical
// by the yaw, then about its own horizontal axis by the pitch, then about its own
// line of sight by the roll.
//
// Threads: plain values; any.
#pragma once

#include <cstdint>
#include <vector>

namespace vistorb {

// Where a flat view looks, within the sphere as the orientation turned it.
struct Look {
  double yawDegrees = 0.0;    // positive: to the right
  double pitchDegrees = 0.0;  // positive: up
  double rollDegrees = 0.0;   // positive: the view turns clockwise
  double fovDegrees = 90.0;   // horizontal field of view of a flat view

  bool operator==(const Look&) const = default;
};

inline constexpr double kLeastFovDegrees = 1.0;
inline constexpr double kWidestFovDegrees = 150.0;

// A look at a time of the input, one line of a view path.
struct ViewKey {
  // How the yaw is reached from the key before: the shorter way round (half a turn
  // goes to the right), or turning right (more than 0 and at most 360 degrees) or
  // left (the same the other way), so that a key of the same heading is a full turn.
  enum class YawTurn { Shorter, Right, Left };
  double seconds = 0.0;
  Look look;
  YawTurn turn = YawTurn::Shorter;
};

// A moving view: the keys' looks eased from one to the next, held before the first
// key and after the last. Each of yaw, pitch, roll and field of view follows a
// monotone cubic (Fritsch and Carlson's, with Brodlie's tangents): no overshoot past
// the keys, a key between a rise and a fall is where the movement stops, and the
// speed changes without a jump anywhere, easing out of the first key and into the
// last from rest.
class ViewPath {
 public:
  ViewPath() = default;
  // keys: in time order, each later than the one before.
  explicit ViewPath(std::vector<ViewKey> keys);

  bool empty() const { return keys_.empty(); }
  const std::vector<ViewKey>& keys() const { return keys_; }
  // The look at seconds into the input; the first key's look for an empty path's
  // caller to ignore.
  Look At(double seconds) const;

 private:
  static constexpr int kChannels = 4;  // yaw (unwound), pitch, roll, fov
  struct Knot {
    double seconds;
    double values[kChannels];
    double slopes[kChannels];  // per second
  };
  std::vector<ViewKey> keys_;
  std::vector<Knot> knots_;
};

// What the engine writes.
struct ViewChoice {
  enum class Kind {
    Sphere,  // the canvas: the strip on its layout, turned as the orientation says
    Flat,    // a rectilinear picture looking where the orientation (and the path) says
  };
  Kind kind = Kind::Sphere;
  // Flat: the picture's size (even) and horizontal field of view.
  std::int32_t width = 1920;
  std::int32_t height = 1080;
  double fovDegrees = 90.0;
  // Flat: the looks in time, within the sphere as the orientation turned it; empty:
  // the view looks straight ahead with fovDegrees.
  ViewPath path;
};

}  // namespace vistorb
