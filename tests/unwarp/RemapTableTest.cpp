// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

#include "tests/unwarp/TestFrames.h"
#include "unwarp/RemapTable.h"
#include "unwarp/UnwarpEngine.h"

namespace vistorb {
namespace {

struct SweepCase {
  std::int32_t columns;
  std::int32_t passes;
  float lastAngle;
  float tolerance;  // half a unit of the last digit given
};

TEST(SweepAngles, PassCountAndLastColumnAngle) {
  const SweepCase cases[] = {
      {3392, 3393, 359.9997f, 0.00005f},    // radius 540
      {3386, 3386, 0.0f, 0.0f},             // radius 539: ends on the column count
      {9236, 9238, 359.99939f, 0.000005f},  // radius 1470
      {9198, 9198, 360.00006f, 0.000005f},  // radius 1464: the last pass is past 360°
  };
  for (const SweepCase& c : cases) {
    SCOPED_TRACE(c.columns);
    const AngleSweep sweep = SweepAngles(0.0f, 360.0f, c.columns);
    EXPECT_EQ(sweep.passes, c.passes);
    if (c.tolerance > 0.0f) {
      EXPECT_NEAR(sweep.lastAngle, c.lastAngle, c.tolerance);
    }
    ASSERT_EQ(sweep.cosines.size(), static_cast<std::size_t>(c.columns));
    EXPECT_EQ(sweep.cosines.front(), 1.0);
    EXPECT_EQ(sweep.sines.front(), 0.0);
  }
  EXPECT_EQ(SweepAngles(0.0f, 360.0f, 3392).step, 0.10613207519054413f);
  EXPECT_EQ(SweepAngles(0.0f, 360.0f, 0).passes, 0);
}

// The table built the long way: one sine and cosine per pass of every row.
struct Reference {
  std::vector<std::int32_t> ys;
  std::vector<std::int32_t> xs;
  std::vector<std::int32_t> offsets;
};

Reference ReferenceTable(const UnwarpEngine& engine) {
  constexpr double kPi = 3.1415926535898;
  const float endRadius = static_cast<float>(engine.radius());
  const std::int32_t rows = static_cast<std::int32_t>(endRadius - 0.0f);
  const float span = 360.0f;
  const std::int32_t cols = static_cast<std::int32_t>(span * kPi * engine.radius() / 180.0);
  const float step = span / static_cast<float>(cols);
  Reference reference;
  reference.ys.resize(static_cast<std::size_t>(rows) * cols);
  reference.xs.resize(reference.ys.size());
  for (std::int32_t r = 0; static_cast<float>(r) < endRadius; ++r) {
    float angle = 0.0f;
    std::int32_t pass = 0;
    do {
      const double theta = angle * kPi / 180.0;
      const std::size_t index = static_cast<std::size_t>(r) * cols + std::min(pass, cols - 1);
      reference.xs[index] = static_cast<std::int32_t>(engine.centreX() + r * std::cos(theta));
      reference.ys[index] = static_cast<std::int32_t>(engine.centreY() - r * std::sin(theta));
      ++pass;
      angle = angle + step;
    } while (static_cast<double>(angle) <= 360.0 || pass < cols);
  }
  for (std::size_t i = 0; i < reference.xs.size(); ++i) {
    std::int32_t offset =
        reference.xs[i] * engine.pixelStride() + reference.ys[i] * engine.rowStride();
    if (offset < 0) {
      offset = 0;
    }
    if (offset > engine.maxOffset()) {
      offset = engine.maxOffset();
    }
    reference.offsets.push_back(offset);
  }
  return reference;
}

struct TableCase {
  const char* name;
  cv::Size frameSize;
  double radius;
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class OffsetTableTest : public ::testing::TestWithParam<TableCase> {
 protected:
  void SetUp() override {
    engine.Initialise(
        testing::PatternedFrame(GetParam().frameSize.width, GetParam().frameSize.height));
    ASSERT_EQ(engine.radius(), GetParam().radius);
  }
  UnwarpEngine engine;
};

TEST_P(OffsetTableTest, MatchesTheSampleByPassComputation) {
  const Reference reference = ReferenceTable(engine);
  const std::size_t count = static_cast<std::size_t>(engine.tableRows()) * engine.tableCols();
  ASSERT_EQ(reference.offsets.size(), count);
  const std::vector<std::int32_t> table(engine.offsetTable(), engine.offsetTable() + count);
  EXPECT_EQ(table, reference.offsets);
}

TEST_P(OffsetTableTest, EntriesStayInsideTheLensSquare) {
  const std::size_t count = static_cast<std::size_t>(engine.tableRows()) * engine.tableCols();
  const auto [lowest, highest] =
      std::minmax_element(engine.offsetTable(), engine.offsetTable() + count);
  EXPECT_GE(*lowest, 0);
  EXPECT_LE(*highest, engine.maxOffset());
}

TEST_P(OffsetTableTest, RowZeroIsTheCentreAndColumnZeroRunsRight) {
  const std::int32_t cols = engine.tableCols();
  const std::int32_t centre = static_cast<std::int32_t>(engine.centreX()) * 3 +
                              static_cast<std::int32_t>(engine.centreY()) * engine.rowStride();
  for (std::int32_t column = 0; column < cols; ++column) {
    ASSERT_EQ(engine.offsetTable()[column], centre) << "column " << column;
  }
  for (std::int32_t row = 0; row < engine.tableRows(); ++row) {
    ASSERT_EQ(engine.offsetTable()[static_cast<std::size_t>(row) * cols], centre + 3 * row)
        << "row " << row;
  }
}

INSTANTIATE_TEST_SUITE_P(Radii, OffsetTableTest,
                         ::testing::Values(TableCase{"Radius1", {2, 2}, 1.0},
                                           TableCase{"Radius7InWideFrame", {40, 14}, 7.0},
                                           TableCase{"Radius60", {200, 120}, 60.0},
                                           TableCase{"Radius539", {1300, 1078}, 539.0},
                                           TableCase{"Radius540", {1920, 1080}, 540.0}),
                         testing::NameOfCase());

TEST(OffsetTable, SamplesEitherSideOfStraightUp) {
  UnwarpEngine engine;
  engine.Initialise(testing::PatternedFrame(1920, 1080));
  ASSERT_EQ(engine.radius(), 540.0);
  ASSERT_EQ(engine.rowStride(), 5760);
  const std::int32_t* row100 = engine.offsetTable() + 100 * engine.tableCols();
  EXPECT_EQ(row100[847], 2536020);  // x 540, y 440
  EXPECT_EQ(row100[848], 2536017);  // x 539, y 440

  // The reference the other cases are compared with lands on the same pixels.
  const Reference reference = ReferenceTable(engine);
  const std::size_t sample847 = 100 * static_cast<std::size_t>(engine.tableCols()) + 847;
  EXPECT_EQ(reference.ys[sample847], 440);
  EXPECT_EQ(reference.xs[sample847], 540);
  EXPECT_EQ(reference.ys[sample847 + 1], 440);
  EXPECT_EQ(reference.xs[sample847 + 1], 539);
}

TEST(OffsetTable, RadiusZeroHasNoSamples) {
  UnwarpEngine engine;
  engine.Initialise(cv::Mat(1080, 1920, CV_8UC3, cv::Scalar(0, 0, 0)));
  EXPECT_EQ(engine.tableRows(), 0);
  EXPECT_EQ(engine.tableCols(), 0);
  EXPECT_EQ(engine.offsetTable(), nullptr);
}

}  // namespace
}  // namespace vistorb
