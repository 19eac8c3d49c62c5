// SPDX-License-Identifier: GPL-3.0-or-later
// Conversions with more threads give the bytes of the same conversion with fewer
// where the design makes them equal: the decoder's frame threads deliver the pictures
// one thread would, the pool of encoder frames only lets the reading side run ahead,
// and the muxer interleaves by timestamps whatever order the streams arrive in.
// (The encoder's own frame threads decide differently from one encoder thread, so
// each pair here keeps the encoder's threads and the sampling.)
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "conversion/ConvertVideo.h"
#include "tests/support/RecordingEvents.h"
#include "tests/support/ScratchDirectory.h"
#include "tools/SampleClip.h"

namespace vistorb {
namespace {

using testing::ReadFile;
using testing::RecordingEvents;
using testing::ScratchDirectory;

struct ThreadCase {
  const char* name;
  int encoderThreads;
  Sampling sampling;
  float projectionMode;
  int moreDecoderThreads;  // against one decoder thread; 0 lets the decoder choose
  // The sphere tilted, or a flat view that moves with every picture: tables made on
  // the image threads, once or for each picture.
  bool tilted = false;
  bool moving = false;
};

void PrintTo(const ThreadCase& c, std::ostream* os) { *os << c.name; }

class ThreadedConversionTest : public ::testing::TestWithParam<ThreadCase> {
 protected:
  void SetUp() override {
    SampleClipOptions clip;
    clip.width = 640;
    clip.height = 360;
    clip.frameCount = 24;
    ASSERT_EQ(WriteSampleClip(scratch_.Path("clip.mp4"), clip), "");
  }

  // The output's bytes; empty when the conversion did not succeed.
  std::string Convert(int decoderThreads, const std::string& name) {
    const ThreadCase& c = GetParam();
    TranscodeOptions options;
    options.encoder.threads = c.encoderThreads;
    options.unwarp.sampling = c.sampling;
    if (c.tilted) {
      options.unwarp.orientation.pitchDegrees = 12.0;
      options.unwarp.orientation.rollDegrees = -5.0;
    }
    if (c.moving) {
      options.unwarp.view.kind = ViewChoice::Kind::Flat;
      options.unwarp.view.width = 320;
      options.unwarp.view.height = 180;
      options.unwarp.view.path =
          ViewPath({{0.0, {0.0, 0.0, 0.0, 90.0}, ViewKey::YawTurn::Shorter},
                    {0.8, {120.0, 10.0, 5.0, 60.0}, ViewKey::YawTurn::Shorter}});
    }
    ThreadPlan threads = PlanThreads(options);
    threads.decoderThreads = decoderThreads;
    SharedSettings settings({c.projectionMode, false, "unused.mp4"});
    RecordingEvents window;
    const std::string output = scratch_.Path(name);
    if (ConvertVideo(scratch_.Path("clip.mp4"), output, window, settings, options, threads)
            .result != TranscodeResult::Succeeded) {
      return {};
    }
    return ReadFile(output);
  }

  ScratchDirectory scratch_;
};

// (Under ThreadSanitizer the decoder's threads are slice threads, whose hand-overs it
// sees; the other builds check the frame threads.)
TEST_P(ThreadedConversionTest, MoreDecoderThreadsGiveTheSameBytes) {
  const std::string one = Convert(1, "one.mp4");
  ASSERT_FALSE(one.empty());
  const std::string more = Convert(GetParam().moreDecoderThreads, "more.mp4");
  ASSERT_FALSE(more.empty());
  EXPECT_TRUE(one == more) << "the outputs differ";
}

INSTANTIATE_TEST_SUITE_P(
    Threads, ThreadedConversionTest,
    ::testing::Values(ThreadCase{"OneEncoderThread", 1, Sampling::Nearest, 0.0f, 4},
                      ThreadCase{"OneEncoderThreadDecoderChooses", 1, Sampling::Nearest, 0.0f, 0},
                      ThreadCase{"ThreeEncoderThreads", 3, Sampling::Nearest, 0.0f, 3},
                      ThreadCase{"EncoderChooses", 0, Sampling::Nearest, 0.0f, 4},
                      ThreadCase{"LinearPanorama", 2, Sampling::Linear, 1.5714285f, 4},
                      ThreadCase{"TiltedLinear", 2, Sampling::Linear, 0.0f, 4, true, false},
                      ThreadCase{"MovingFlatView", 3, Sampling::Nearest, 0.0f, 3, false, true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace vistorb
