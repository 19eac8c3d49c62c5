// SPDX-License-Identifier: GPL-3.0-or-later
// The view table's arithmetic gives the same bits eight pixels at a time as four: a
// table, and so a picture, is the same on any machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <opencv2/core.hpp>
#include <vector>

#include "unwarp/LensCoordinates.h"

namespace vistorb {
namespace {

#if defined(__x86_64__)
TEST(LensCoordinates, EightAtATimeAsFour) {
  if (!HasAvx2()) GTEST_SKIP() << "no AVX2 here";
  constexpr std::int32_t kCount = 4096;
  cv::RNG random(7);
  std::vector<float> p(kCount);
  std::vector<float> q(kCount);
  for (std::int32_t column = 0; column < kCount; ++column) {
    p[column] = static_cast<float>(random.uniform(-2.0, 2.0));
    q[column] = static_cast<float>(random.uniform(-2.0, 2.0));
  }
  // Directions all round, the poles and the strip's edges among them.
  for (const bool upsideDown : {false, true}) {
    const LensRoad road{.topLatitude = 1.2f,
                        .canvasRowsPerRadian = 300.0f,
                        .placementTop = 200.0f,
                        .placementBottom = 500.0f,
                        .stripRowsPerCanvasRow = 1.7f,
                        .lastStripRow = 509.0f,
                        .centreX = 510.0f,
                        .centreY = 510.0f,
                        .upsideDown = upsideDown,
                        .angleCos = -0.99999f,
                        .angleSin = 0.0031f};
    const RowDirections row{{0.3f, -0.2f, 0.1f}, {0.9f, 0.1f, -0.4f}, {-0.2f, 0.8f, 0.5f}};
    std::vector<float> fourX(kCount), fourY(kCount), eightX(kCount), eightY(kCount);
    std::vector<std::uint8_t> fourSeen(kCount), eightSeen(kCount);
    LensCoordinatesFour(road, row, p.data(), q.data(), kCount, fourX.data(), fourY.data(),
                        fourSeen.data());
    LensCoordinatesEight(road, row, p.data(), q.data(), kCount, eightX.data(), eightY.data(),
                         eightSeen.data());
    EXPECT_EQ(std::memcmp(fourX.data(), eightX.data(), sizeof(float) * kCount), 0);
    EXPECT_EQ(std::memcmp(fourY.data(), eightY.data(), sizeof(float) * kCount), 0);
    EXPECT_EQ(fourSeen, eightSeen);
    EXPECT_GT(std::count(fourSeen.begin(), fourSeen.end(), 1), 0);
    EXPECT_GT(std::count(fourSeen.begin(), fourSeen.end(), 0), 0);
  }
}
#endif

}  // namespace
}  // namespace vistorb
