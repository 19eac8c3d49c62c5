// SPDX-License-Identifier: GPL-3.0-or-later
// The one plan of a conversion's threads: the window's request keeps its one encoder
// and one decoder thread on any machine, the cores come from the request's machine
// share when it has one, and the encoder's part follows the memory plan for the
// canvas (threads x264 chooses itself, x265's frame threads, a refusal).
#include <gtest/gtest.h>

#include "plan/PlanMessages.h"
#include "plan/ThreadPlan.h"

namespace vistorb {
namespace {

using Codec = EncoderChoice::Codec;

constexpr std::int64_t kGigabyte = 1'000'000'000;

TranscodeOptions Asking(int threads, std::optional<EncoderChoice::MachineShare> machine = {}) {
  TranscodeOptions request;
  request.encoder.threads = threads;
  request.encoder.machine = machine;
  return request;
}

// What each part is handed, for the encoder threads asked: the decoder follows them
// (the window's one stays one, at most four); the picture work takes the cores.
TEST(ThreadPlan, HandsEachPartItsCountFromTheRequestAndTheCores) {
  const struct Case {
    const char* what;
    TranscodeOptions request;
    int cores;
    int decoderThreads;
    int encoderThreads;
  } cases[] = {
      {"the window's request", TranscodeOptions{}, 12, 1, 1},
      {"every core, the encoder's own count", Asking(0), 12, 4, 0},
      {"two encoder threads", Asking(2), 12, 2, 2},
      {"more encoder threads than the decoder takes", Asking(9), 12, 4, 9},
      {"the window's request on one core", TranscodeOptions{}, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ThreadPlan plan = PlanThreads(c.request, c.cores);
    EXPECT_EQ(plan.decoderThreads, c.decoderThreads);
    EXPECT_EQ(plan.toneMappingThreads, c.decoderThreads);
    EXPECT_EQ(plan.encoder.threads, c.encoderThreads);
    EXPECT_EQ(plan.encoder.frameThreads, 0);
    EXPECT_EQ(plan.scalerThreads, c.cores);
    EXPECT_EQ(plan.yuvBands, c.cores);
    EXPECT_EQ(plan.imageLoopThreads, c.cores);
    // The reading side may fill a frame while the encoder takes another.
    EXPECT_GE(plan.encoder.pooledFrames, 3);
  }
}

// A request with a machine share is planned on its cores, not on the machine's.
TEST(ThreadPlan, TakesTheCoresOfTheMachineShare) {
  const ThreadPlan plan =
      PlanThreads(Asking(0, EncoderChoice::MachineShare{.cores = 3, .conversionsAtOnce = 2}));
  EXPECT_EQ(plan.cores, 3);
  EXPECT_EQ(plan.conversionsAtOnce, 2);
  EXPECT_EQ(plan.scalerThreads, 3);
  EXPECT_EQ(plan.imageLoopThreads, 3);
  const std::string text = messages::ThreadPlanText(plan);
  EXPECT_EQ(text,
            "thread plan: decoder 4, tone mapping 4, BGR conversion up to 3, image loops 3 "
            "threads, YUV conversion up to 3 bands; 3 cores, 2 conversions at once");
}

// A short clip: the decoder's frame threads, the encoder's the plan chooses and the
// pooled encoder frames are at most one a picture; encoder threads asked for stay.
TEST(ThreadPlan, TakesNoMoreFrameThreadsThanTheClipHasPictures) {
  const EncoderChoice::MachineShare machine{.cores = 15, .availableBytes = 20 * kGigabyte};
  const struct Case {
    const char* what;
    TranscodeOptions request;
    std::int64_t pictures;
    int decoderThreads;
    int encoderThreads;  // as the encoder is given them, for a 1080p camera's canvas
    int pooledFrames;
  } cases[] = {
      {"not known yet", Asking(0, machine), 0, 4, 0, 4},
      {"longer than the threads", Asking(0, machine), 500, 4, 0, 4},
      {"one picture", Asking(0, machine), 1, 1, 1, 1},
      {"three pictures", Asking(0, machine), 3, 3, 3, 3},
      {"one picture, no machine share", Asking(0), 1, 1, 1, 1},
      {"one picture, three encoder threads asked", Asking(3, machine), 1, 1, 3, 1},
      {"the window's request", TranscodeOptions{}, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ThreadPlan plan = ForPictures(PlanThreads(c.request, 15), c.pictures);
    EXPECT_EQ(plan.decoderThreads, c.decoderThreads);
    EXPECT_EQ(plan.toneMappingThreads, c.decoderThreads);
    const EncoderThreads encoder = PlanEncoderThreads(plan, c.request.encoder, 3392, 1620).threads;
    EXPECT_EQ(encoder.threads, c.encoderThreads);
    EXPECT_EQ(encoder.pooledFrames, c.pooledFrames);
  }
}

TEST(ThreadPlan, FitsTheEncoderToTheCanvasWithinTheMemory) {
  const EncoderChoice::MachineShare plenty{.cores = 15, .availableBytes = 20 * kGigabyte};
  const EncoderChoice::MachineShare little{.cores = 15, .availableBytes = kGigabyte / 2};
  const struct Case {
    const char* what;
    Codec codec;
    int asked;
    std::optional<EncoderChoice::MachineShare> machine;
    int width;
    int height;
    bool planned;  // by the memory plan
    EncoderMemoryPlan::Verdict verdict;
    int threads;  // as the encoder is given them
    int frameThreads;
    int pooledFrames;
  } cases[] = {
      {"no machine share: as asked", Codec::H264, 3, std::nullopt, 3392, 1620, false,
       EncoderMemoryPlan::Verdict::Fits, 3, 0, 4},
      {"the window's one thread", Codec::H264, 1, std::nullopt, 3392, 1620, false,
       EncoderMemoryPlan::Verdict::Fits, 1, 0, 3},
      // 22 threads, which x264 warns of when they are asked for.
      {"x264's own count, left to x264", Codec::H264, 0, plenty, 3392, 1620, true,
       EncoderMemoryPlan::Verdict::Fits, 0, 0, 4},
      {"4K: x264's own count too", Codec::H264, 0, plenty, 6784, 3240, true,
       EncoderMemoryPlan::Verdict::Fits, 0, 0, 4},
      {"x265: its pool and frame threads", Codec::Hevc, 0, plenty, 3392, 1620, true,
       EncoderMemoryPlan::Verdict::Fits, 15, 3, 4},
      {"asked, and checked", Codec::H264, 2, plenty, 3392, 1620, true,
       EncoderMemoryPlan::Verdict::Fits, 2, 0, 4},
      {"not even one thread fits", Codec::H264, 0, little, 6784, 3240, true,
       EncoderMemoryPlan::Verdict::Refused, 1, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TranscodeOptions request = Asking(c.asked, c.machine);
    request.encoder.codec = c.codec;
    const ThreadPlan plan = PlanThreads(request, 15);
    const EncoderThreadPlan encoder = PlanEncoderThreads(plan, request.encoder, c.width, c.height);
    ASSERT_EQ(encoder.memory.has_value(), c.planned);
    if (c.planned) {
      EXPECT_EQ(encoder.memory->verdict, c.verdict);
    }
    EXPECT_EQ(encoder.threads.threads, c.threads);
    EXPECT_EQ(encoder.threads.frameThreads, c.frameThreads);
    EXPECT_EQ(encoder.threads.pooledFrames, c.pooledFrames);
  }
}

}  // namespace
}  // namespace vistorb
