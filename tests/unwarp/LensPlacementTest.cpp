// Where the lens square comes from when it is fitted or placed by hand, and the
// engine made from a given square.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

#include "tests/unwarp/TestFrames.h"
#include "unwarp/LensDetection.h"
#include "unwarp/LensPlacement.h"
#include "unwarp/UnwarpEngine.h"

namespace vistorb {
namespace {

using testing::FrameWithBoxes;
using testing::PatternedFrame;

struct SquareCase {
  const char* name;
  cv::Size frameSize;
  std::vector<cv::Rect> brightBoxes;
  cv::Rect expectedSquare;
};

void PrintTo(const SquareCase& c, std::ostream* os) { *os << c.name; }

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

struct PlacementCase {
  const char* name;
  LensPlacement placement;
  std::optional<cv::Rect> expectedSquare;
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

LensPlacement Manual(double x, double y, double radius) {
  return {.mode = LensPlacement::Mode::Manual, .centreX = x, .centreY = y, .radius = radius};
}

class LensSquareForTest : public ::testing::TestWithParam<PlacementCase> {};

// An 800 x 600 frame with a bright box (200, 100, 300, 300) off its centre.
TEST_P(LensSquareForTest, GivesTheSquareOfThePlacement) {
  const PlacementCase& c = GetParam();
  const cv::Mat frame = FrameWithBoxes({800, 600}, {{200, 100, 300, 300}});
  EXPECT_EQ(LensSquareFor(c.placement, frame), c.expectedSquare);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, LensSquareForTest,
    ::testing::Values(
        // 0.62 x 350 + 0.38 x 400 - 150 = 219; 0.62 x 250 + 0.38 x 300 - 150 = 119.
        PlacementCase{"Detect", {}, cv::Rect(219, 119, 300, 300)},
        PlacementCase{"Fit", {.mode = LensPlacement::Mode::Fit}, cv::Rect(200, 100, 300, 300)},
        PlacementCase{"Manual", Manual(300, 280, 200), cv::Rect(100, 80, 400, 400)},
        PlacementCase{"RoundedToWholePixels", Manual(299.6, 280.4, 199.5),
                      cv::Rect(100, 80, 400, 400)},
        PlacementCase{"TouchesEveryEdge", Manual(300, 300, 300), cv::Rect(0, 0, 600, 600)},
        PlacementCase{"TouchesTheRightAndBottom", Manual(700, 500, 100),
                      cv::Rect(600, 400, 200, 200)},
        PlacementCase{"SmallestRadius", Manual(0.6, 0.6, 0.6), cv::Rect(0, 0, 2, 2)},
        PlacementCase{"PastTheLeft", Manual(99, 300, 100), std::nullopt},
        PlacementCase{"PastTheTop", Manual(300, 99, 100), std::nullopt},
        PlacementCase{"PastTheRight", Manual(701, 300, 100), std::nullopt},
        PlacementCase{"PastTheBottom", Manual(300, 501, 100), std::nullopt},
        PlacementCase{"TallerThanTheFrame", Manual(400, 300, 301), std::nullopt},
        PlacementCase{"RadiusBelowOnePixel", Manual(400, 300, 0.4), std::nullopt},
        PlacementCase{"HugeValues", Manual(1e300, 1e300, 1e300), std::nullopt}),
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
      {{240, 140, 160, 160}, 1.5714285373687744f, true},
      {{0, 0, 300, 300}, 2.0f, false},
      {{101, 7, 2, 2}, 0.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.square));
    const auto given = CreateUnwarpEngine(frame, c.square, c.projectionMode, c.compressWidth);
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

TEST(GivenSquareEngineTest, RefusesASquareTheTableCannotUse) {
  const cv::Mat frame = PatternedFrame(400, 300);
  const cv::Rect squares[] = {
      {30, 20, 161, 161},   // odd side
      {30, 20, 160, 150},   // not square
      {-1, 20, 160, 160},   // past the left
      {250, 20, 160, 160},  // past the right
      {30, 150, 160, 160},  // past the bottom
  };
  for (const cv::Rect& square : squares) {
    SCOPED_TRACE(::testing::PrintToString(square));
    UnwarpEngine engine;
    EXPECT_THROW(engine.Initialise(frame, square), cv::Exception);
  }
}

}  // namespace
}  // namespace vistorb
