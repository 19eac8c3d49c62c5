// SPDX-License-Identifier: GPL-3.0-or-later
// A moving view's looks between its keys: held outside them, exact at them, eased
// without overshoot and without a jump in speed, yaw turned the way each key says.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "unwarp/View.h"

namespace vistorb {
namespace {

ViewKey Key(double seconds, double yaw, double pitch = 0.0, double roll = 0.0, double fov = 90.0,
            ViewKey::YawTurn turn = ViewKey::YawTurn::Shorter) {
  return {seconds, {yaw, pitch, roll, fov}, turn};
}

// The rate of change of one channel at a time, from one side.
double Speed(const ViewPath& path, double seconds, double side, double (*of)(const Look&)) {
  constexpr double kStep = 1e-6;
  return (of(path.At(seconds + side * kStep)) - of(path.At(seconds))) / (side * kStep);
}

double Yaw(const Look& look) { return look.yawDegrees; }
double Pitch(const Look& look) { return look.pitchDegrees; }

TEST(ViewPath, HoldsOutsideItsKeysAndMeetsEachKey) {
  const ViewPath path({Key(1.0, 10.0, 5.0, -3.0, 60.0), Key(2.0, 40.0, -20.0, 7.0, 100.0),
                       Key(4.0, 30.0, 0.0, 0.0, 80.0)});
  EXPECT_EQ(path.At(0.0), (Look{10.0, 5.0, -3.0, 60.0}));
  EXPECT_EQ(path.At(1.0), (Look{10.0, 5.0, -3.0, 60.0}));
  EXPECT_EQ(path.At(2.0), (Look{40.0, -20.0, 7.0, 100.0}));
  EXPECT_EQ(path.At(4.0), (Look{30.0, 0.0, 0.0, 80.0}));
  EXPECT_EQ(path.At(99.0), (Look{30.0, 0.0, 0.0, 80.0}));
}

TEST(ViewPath, EasesFromRestIntoRestBetweenTwoKeys) {
  const ViewPath path({Key(0.0, 0.0, 0.0), Key(2.0, 0.0, 30.0)});
  EXPECT_NEAR(path.At(1.0).pitchDegrees, 15.0, 1e-9);
  EXPECT_NEAR(Speed(path, 0.0, 1.0, Pitch), 0.0, 1e-3);
  EXPECT_NEAR(Speed(path, 2.0, -1.0, Pitch), 0.0, 1e-3);
  // Faster in the middle than the straight line's 15 degrees a second.
  EXPECT_GT(Speed(path, 1.0, 1.0, Pitch), 15.0);
}

TEST(ViewPath, NoJumpInSpeedAndNoOvershootThroughTheKeys) {
  struct Case {
    const char* name;
    std::vector<ViewKey> keys;
    double middle;       // the middle key's time
    double middleSpeed;  // expected there; NAN: any, but the same on both sides
  };
  const Case cases[] = {
      // Rising, unevenly spaced: it keeps moving through the middle key.
      {"Rising", {Key(0.0, 0.0, 0.0), Key(1.0, 0.0, 10.0), Key(4.0, 0.0, 40.0)}, 1.0, NAN},
      // Up and down again: it comes to rest at the top and never passes it.
      {"TurningBack", {Key(0.0, 0.0, 0.0), Key(1.0, 0.0, 10.0), Key(3.0, 0.0, 0.0)}, 1.0, 0.0},
      // A key that holds the value: no wobble after it.
      {"Holding", {Key(0.0, 0.0, 0.0), Key(1.0, 0.0, 10.0), Key(2.0, 0.0, 10.0)}, 1.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ViewPath path(c.keys);
    const double before = Speed(path, c.middle, -1.0, Pitch);
    const double after = Speed(path, c.middle, 1.0, Pitch);
    EXPECT_NEAR(before, after, 1e-3);
    if (!std::isnan(c.middleSpeed)) {
      EXPECT_NEAR(after, c.middleSpeed, 1e-3);
    }
    for (std::size_t key = 0; key + 1 < c.keys.size(); ++key) {
      const double low = std::min(c.keys[key].look.pitchDegrees, c.keys[key + 1].look.pitchDegrees);
      const double high =
          std::max(c.keys[key].look.pitchDegrees, c.keys[key + 1].look.pitchDegrees);
      for (double t = c.keys[key].seconds; t <= c.keys[key + 1].seconds; t += 0.01) {
        const double pitch = path.At(t).pitchDegrees;
        EXPECT_GE(pitch, low - 1e-9) << "at " << t;
        EXPECT_LE(pitch, high + 1e-9) << "at " << t;
      }
    }
  }
}

TEST(ViewPath, TurnsTheYawTheWayTheKeySays) {
  using Turn = ViewKey::YawTurn;
  struct Case {
    const char* name;
    double from;
    double to;
    Turn turn;
    double turned;  // degrees to the right from the first key to the second
  };
  const Case cases[] = {
      {"ShorterAcrossTheBack", 350.0, 10.0, Turn::Shorter, 20.0},
      {"ShorterToTheLeft", 10.0, -80.0, Turn::Shorter, -90.0},
      {"HalfATurnGoesRight", 0.0, 180.0, Turn::Shorter, 180.0},
      {"RightTheLongWay", 0.0, 270.0, Turn::Right, 270.0},
      {"LeftTheLongWay", 0.0, 90.0, Turn::Left, -270.0},
      {"RightAFullTurn", 45.0, 45.0, Turn::Right, 360.0},
      {"LeftAFullTurn", 45.0, 405.0, Turn::Left, -360.0},
      {"ShorterStaysPut", 45.0, 405.0, Turn::Shorter, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ViewPath path({Key(0.0, c.from), Key(1.0, c.to, 0.0, 0.0, 90.0, c.turn)});
    EXPECT_NEAR(path.At(1.0).yawDegrees - path.At(0.0).yawDegrees, c.turned, 1e-9);
    // Halfway, it has turned half of it: it goes that way, not round the other.
    EXPECT_NEAR(path.At(0.5).yawDegrees - c.from, c.turned / 2.0, 1e-9);
  }
}

TEST(ViewPath, EveryChannelEasesOnItsOwn) {
  const ViewPath path({Key(0.0, 0.0, 0.0, 0.0, 40.0), Key(1.0, 90.0, 0.0, 20.0, 120.0)});
  const Look middle = path.At(0.5);
  EXPECT_NEAR(middle.yawDegrees, 45.0, 1e-9);
  EXPECT_NEAR(middle.rollDegrees, 10.0, 1e-9);
  EXPECT_NEAR(middle.fovDegrees, 80.0, 1e-9);
  EXPECT_EQ(middle.pitchDegrees, 0.0);
  EXPECT_NEAR(Speed(path, 1.0, -1.0, Yaw), 0.0, 1e-3);
}

}  // namespace
}  // namespace vistorb
