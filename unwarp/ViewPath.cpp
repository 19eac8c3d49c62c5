// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cmath>
#include <utility>

#include "unwarp/View.h"

namespace vistorb {
namespace {

constexpr double kFullTurn = 360.0;

// The yaw of a key as a turn from the yaw before it, so that the curve between them
// turns the way the key says.
double UnwoundYaw(double before, const ViewKey& key) {
  double turn = std::fmod(key.look.yawDegrees - before, kFullTurn);
  switch (key.turn) {
    case ViewKey::YawTurn::Shorter:
      if (turn > kFullTurn / 2) turn -= kFullTurn;
      if (turn <= -kFullTurn / 2) turn += kFullTurn;
      break;
    case ViewKey::YawTurn::Right:
      if (turn <= 0.0) turn += kFullTurn;
      break;
    case ViewKey::YawTurn::Left:
      if (turn >= 0.0) turn -= kFullTurn;
      break;
  }
  return before + turn;
}

// The slope at a key between two segments of these slopes and lengths: none where
// the values turn back or stand still, else the weighted harmonic mean, which keeps
// both neighbouring pieces within their keys.
double SlopeBetween(double slopeBefore, double secondsBefore, double slopeAfter,
                    double secondsAfter) {
  if (slopeBefore * slopeAfter <= 0.0) return 0.0;
  const double weightBefore = 2.0 * secondsAfter + secondsBefore;
  const double weightAfter = secondsAfter + 2.0 * secondsBefore;
  return (weightBefore + weightAfter) / (weightBefore / slopeBefore + weightAfter / slopeAfter);
}

}  // namespace

ViewPath::ViewPath(std::vector<ViewKey> keys) : keys_(std::move(keys)) {
  knots_.resize(keys_.size());
  for (std::size_t index = 0; index < keys_.size(); ++index) {
    const Look& look = keys_[index].look;
    Knot& knot = knots_[index];
    knot.seconds = keys_[index].seconds;
    knot.values[0] =
        index == 0 ? look.yawDegrees : UnwoundYaw(knots_[index - 1].values[0], keys_[index]);
    knot.values[1] = look.pitchDegrees;
    knot.values[2] = look.rollDegrees;
    knot.values[3] = look.fovDegrees;
    std::fill(std::begin(knot.slopes), std::end(knot.slopes), 0.0);
  }
  // The first and last keys keep the slope 0: the view starts from rest and comes to
  // rest, as it is held before and after them.
  for (std::size_t index = 1; index + 1 < knots_.size(); ++index) {
    const Knot& before = knots_[index - 1];
    const Knot& after = knots_[index + 1];
    Knot& knot = knots_[index];
    const double secondsBefore = knot.seconds - before.seconds;
    const double secondsAfter = after.seconds - knot.seconds;
    for (int channel = 0; channel < kChannels; ++channel) {
      knot.slopes[channel] = SlopeBetween(
          (knot.values[channel] - before.values[channel]) / secondsBefore, secondsBefore,
          (after.values[channel] - knot.values[channel]) / secondsAfter, secondsAfter);
    }
  }
}

Look ViewPath::At(double seconds) const {
  if (knots_.empty()) return {};
  const auto toLook = [](const double(&values)[kChannels]) {
    return Look{values[0], values[1], values[2], values[3]};
  };
  if (!(seconds > knots_.front().seconds)) return toLook(knots_.front().values);
  if (seconds >= knots_.back().seconds) return toLook(knots_.back().values);
  const auto after =
      std::upper_bound(knots_.begin(), knots_.end(), seconds,
                       [](double time, const Knot& knot) { return time < knot.seconds; });
  const Knot& end = *after;
  const Knot& start = *(after - 1);
  const double length = end.seconds - start.seconds;
  const double s = (seconds - start.seconds) / length;
  // The cubic Hermite pieces.
  const double s2 = s * s;
  const double s3 = s2 * s;
  const double startWeight = 2.0 * s3 - 3.0 * s2 + 1.0;
  const double startSlopeWeight = (s3 - 2.0 * s2 + s) * length;
  const double endWeight = -2.0 * s3 + 3.0 * s2;
  const double endSlopeWeight = (s3 - s2) * length;
  double values[kChannels];
  for (int channel = 0; channel < kChannels; ++channel) {
    values[channel] = startWeight * start.values[channel] +
                      startSlopeWeight * start.slopes[channel] + endWeight * end.values[channel] +
                      endSlopeWeight * end.slopes[channel];
  }
  return toLook(values);
}

}  // namespace vistorb
