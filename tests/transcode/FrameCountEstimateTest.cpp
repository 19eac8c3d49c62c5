// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "input/FrameCountEstimate.h"

extern "C" {
#include <libavutil/avutil.h>
}

namespace vistorb {
namespace {

constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();

struct EstimateCase {
  const char* name;
  AVRational frameRate;
  std::int64_t durationMicroseconds;
  std::int32_t expected;
};

class FrameCountEstimateTest : public ::testing::TestWithParam<EstimateCase> {};

TEST_P(FrameCountEstimateTest, MatchesTheRule) {
  EXPECT_EQ(EstimateFrameCount(GetParam().frameRate, GetParam().durationMicroseconds),
            GetParam().expected);
}

const EstimateCase kCases[] = {
    {"ReducedByFive", {30, 1}, 12345678, 365},   // 370.37 -> 370 -> 365
    {"NtscRate", {30000, 1001}, 10000000, 294},  // 299.7 -> 299 -> 294
    {"SixBecomesOne", {6, 1}, 1000000, 1},
    {"FiveStays", {5, 1}, 1000000, 5},
    {"ZeroDuration", {1, 1}, 0, 0},
    {"NoDuration", {30, 1}, AV_NOPTS_VALUE, kLowest},
    {"ZeroDenominator", {30, 0}, 1000000, kLowest},
    {"NotANumber", {0, 0}, 1000000, kLowest},
    {"NegativeStays", {-3, 1}, 1000000, -3},
    {"LargestInRange", {2147483647, 1}, 1000000, 2147483642},
    {"JustAboveRange", {2147483647, 1}, 1000001, kLowest},
    {"JustBelowRange", {-2147483647 - 1, 1}, 1000001, kLowest},
};

INSTANTIATE_TEST_SUITE_P(Cases, FrameCountEstimateTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vistorb
