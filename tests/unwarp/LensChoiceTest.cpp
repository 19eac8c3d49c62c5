// SPDX-License-Identifier: GPL-3.0-or-later
// Where the lens square comes from when it is fitted or given, and the engine made
// from a given square.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <vector>

#include "tests/unwarp/TestFrames.h"
#include "unwarp/LensDetection.h"
#include "unwarp/UnwarpEngine.h"

namespace vistorb {
namespace {

using testing::FrameWithBoxes;
using testing::PatternedFrame;
using testing::SquareCase;

class FitLensSquareTest : public ::testing::TestWithParam<SquareCase> {};

TEST_P(FitLensSquareTest, CentresTheSquareOnTheLargestBrightBox) {
  const SquareCase& c = GetParam();
  const cv::Mat frame = FrameWithBoxes(c.frameSize, c.brightBoxes);
  EXPECT_EQ(FitLensSquare(frame), c.expectedSquare);
}

// The detection's own examples, without the pull: where it moves the square toward
// the frame centre, the fit stays on the box.
INSTANTIATE_TEST_SUITE_P(
    Examples, FitLensSquareTest,
    ::testing::Values(
        SquareCase{
            "BoxCentredOnFrame", {1920, 1080}, {{430, 10, 1060, 1060}}, {430, 10, 1060, 1060}},
        SquareCase{"OffCentreBox", {1920, 1080}, {{800, 0, 1080, 1080}}, {800, 0, 1080, 1080}},
        SquareCase{
            "SmallBoxNearEdge", {1920, 1080}, {{1700, 100, 220, 220}}, {1700, 100, 220, 220}},
        SquareCase{
            "WideBoxKeptInTheFrame", {1920, 1080}, {{0, 0, 1920, 600}}, {420, 0, 1080, 1080}},
        SquareCase{"NonSquareBox", {2048, 1536}, {{300, 100, 1300, 1320}}, {295, 105, 1310, 1310}},
        SquareCase{"OddBox", {641, 479}, {{100, 50, 301, 299}}, {100, 49, 300, 300}},
        SquareCase{"AllDark", {1920, 1080}, {}, {0, 0, 0, 0}}),
    testing::NameOfCase());

struct ChoiceCase {
  const char* name;
  LensChoice choice;
  cv::Rect expectedSquare;  // empty: no lens
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

LensChoice Given(cv::Rect square) {
  LensChoice choice;
  choice.kind = LensChoice::Kind::Given;
  choice.square = square;
  return choice;
}

class ChooseLensSquareTest : public ::testing::TestWithParam<ChoiceCase> {};

// An 800 x 600 frame with a bright box (200, 100, 300, 300) off its centre.
TEST_P(ChooseLensSquareTest, GivesTheSquareOfTheChoice) {
  const ChoiceCase& c = GetParam();
  const cv::Mat frame = FrameWithBoxes({800, 600}, {{200, 100, 300, 300}});
  EXPECT_EQ(ChooseLensSquare(frame, c.choice), c.expectedSquare);
  EXPECT_EQ(LensSquareFits(c.choice.square, frame.size()),
            c.choice.kind == LensChoice::Kind::Given && !c.expectedSquare.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ChooseLensSquareTest,
    ::testing::Values(
        // 0.62 x 350 + 0.38 x 400 - 150 = 219; 0.62 x 250 + 0.38 x 300 - 150 = 119.
        ChoiceCase{"Detect", {}, {219, 119, 300, 300}},
        ChoiceCase{"Fit", {LensChoice::Kind::Fit, {}}, {200, 100, 300, 300}},
        ChoiceCase{"Given", Given({100, 80, 400, 400}), {100, 80, 400, 400}},
        ChoiceCase{"FullHeight", Given({100, 0, 600, 600}), {100, 0, 600, 600}},
        ChoiceCase{"TouchesTheRightAndBottom", Given({600, 400, 200, 200}), {600, 400, 200, 200}},
        ChoiceCase{"SmallestSquare", Given({0, 0, 2, 2}), {0, 0, 2, 2}},
        ChoiceCase{"PastTheLeft", Given({-1, 100, 200, 200}), {}},
        ChoiceCase{"PastTheTop", Given({100, -1, 200, 200}), {}},
        ChoiceCase{"PastTheRight", Given({601, 100, 200, 200}), {}},
        ChoiceCase{"PastTheBottom", Given({100, 401, 200, 200}), {}},
        ChoiceCase{"TallerThanTheFrame", Given({0, 0, 602, 602}), {}},
        ChoiceCase{"OddSide", Given({100, 80, 401, 401}), {}},
        ChoiceCase{"NotSquare", Given({100, 80, 400, 398}), {}},
        ChoiceCase{"Empty", Given({100, 80, 0, 0}), {}},
        ChoiceCase{"FarAway", Given({INT_MAX - 10, 0, 200, 200}), {}}),
    testing::NameOfCase());

// An engine made from a given square samples the frame exactly as one made from
// that square cut out on its own, where detection finds the whole frame.
TEST(GivenSquareEngineTest, UnwrapsTheGivenSquare) {
  const cv::Mat frame = PatternedFrame(400, 300);
  const struct {
    cv::Rect square;
    float projectionMode;
    bool compressWidth;
  } cases[] = {
      {{30, 20, 160, 160}, 0.0f, false},
      // The square's last pixel is the frame's: no load may reach past it.
      {{240, 140, 160, 160}, 1.5714285373687744f, true},
      {{0, 0, 300, 300}, 2.0f, false},
      {{101, 7, 2, 2}, 0.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.square));
    const auto given =
        CreateUnwarpEngine(frame, c.projectionMode, c.compressWidth, Given(c.square));
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(given->lensSquare(), c.square);
    EXPECT_EQ(given->radius(), c.square.width / 2);

    const cv::Mat alone = frame(c.square).clone();
    const auto detected = CreateUnwarpEngine(alone, c.projectionMode, c.compressWidth);
    ASSERT_EQ(detected->lensSquare(), cv::Rect(0, 0, c.square.width, c.square.height));

    cv::Mat fromGiven;
    cv::Mat fromDetected;
    ASSERT_EQ(given->UnwarpFrame(frame, fromGiven), UnwarpResult::Ok);
    ASSERT_EQ(detected->UnwarpFrame(alone, fromDetected), UnwarpResult::Ok);
    ASSERT_EQ(fromGiven.size(), fromDetected.size());
    EXPECT_EQ(cv::norm(fromGiven, fromDetected, cv::NORM_INF), 0.0);
  }
}

}  // namespace
}  // namespace vistorb
