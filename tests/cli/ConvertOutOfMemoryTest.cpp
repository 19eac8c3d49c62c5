// SPDX-License-Identifier: GPL-3.0-or-later
// Memory running out ends the conversion cleanly: vistorb-convert, started under
// an address-space limit, fails the input with "save fail !" (or completes where
// the limit leaves enough), is never ended by a signal, and leaves nothing behind.
// And the encoder's threads are planned within that limit, so that conversions
// that fit with fewer threads all complete.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/cli/RunConvert.h"
#include "tests/support/ScratchDirectory.h"
#include "tools/SampleClip.h"

namespace vistorb {
namespace {

using testing::Convert;
using testing::CountIntermediateFiles;
using testing::ProgramResult;

constexpr rlim_t kMebibyte = 1024 * 1024;

class ConvertOutOfMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::kAddressSpaceLimitsApply) {
      GTEST_SKIP() << "a sanitizer's shadow memory cannot start under an address-space limit";
    }
    // Pictures this large need more than a gigabyte on the way through.
    SampleClipOptions clip;
    clip.width = 4096;
    clip.height = 4096;
    clip.frameCount = 2;
    ASSERT_EQ(WriteSampleClip("big.mp4", clip), "");
  }

  static ProgramResult ConvertUnder(rlim_t limitMebibytes) {
    testing::ProgramLimits limits;
    limits.addressSpaceBytes = limitMebibytes * kMebibyte;
    return Convert({"-y", "-o", "out.mp4", "big.mp4"}, limits);
  }

  testing::ScratchDirectory scratch_;
};

// `ulimit -v 1000000`, the limit a user would try first.
TEST_F(ConvertOutOfMemoryTest, FailsTheInputAndLeavesNothingBehind) {
  const ProgramResult result = ConvertUnder(976);

  EXPECT_EQ(result.endSignal, 0) << result.standardError;
  EXPECT_EQ(result.exitStatus, 1) << result.standardError;
  EXPECT_NE(result.standardError.find("big.mp4: save fail !\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("out.mp4"));
  EXPECT_EQ(CountIntermediateFiles(), 0);
}

// Wherever the memory runs out (engine, encoder, threads, the metadata step), the
// end is the same.
TEST_F(ConvertOutOfMemoryTest, EveryLimitFromSixHundredMegabytesUpEndsCleanly) {
  for (const rlim_t limit : {600, 650, 700, 800, 1200, 1500, 2000, 2500, 3000}) {
    SCOPED_TRACE(std::to_string(limit) + " MiB");
    std::filesystem::remove("out.mp4");

    const ProgramResult result = ConvertUnder(limit);

    EXPECT_EQ(result.endSignal, 0) << result.standardError;
    ASSERT_TRUE(result.exitStatus == 0 || result.exitStatus == 1) << result.standardError;
    if (result.exitStatus == 1) {
      EXPECT_NE(result.standardError.find("big.mp4: save fail !\n"), std::string::npos);
      EXPECT_FALSE(std::filesystem::exists("out.mp4"));
    } else {
      EXPECT_GT(std::filesystem::file_size("out.mp4"), 0u);
    }
    EXPECT_EQ(result.standardError.find("Traceback"), std::string::npos);
    EXPECT_EQ(CountIntermediateFiles(), 0);
  }
}

// Three 4K camera canvases (6784 x 3240) at once under a limit where each fits only
// with fewer encoder threads than its share of the cores: the plan chooses fewer,
// every one completes, and x264 never runs out.
TEST(ConvertUnderAnAddressSpaceLimitTest, ThreeLargeCanvasesAtOnceTakeTheThreadsThatFit) {
  if (!testing::kAddressSpaceLimitsApply) {
    GTEST_SKIP() << "a sanitizer's shadow memory cannot start under an address-space limit";
  }
  const testing::ScratchDirectory scratch;
  std::filesystem::create_directory("clips");
  SampleClipOptions clip;
  clip.width = 3840;
  clip.height = 2160;
  clip.frameCount = 8;
  clip.audio = false;
  for (const char* name : {"clips/a.mp4", "clips/b.mp4", "clips/c.mp4"}) {
    ASSERT_EQ(WriteSampleClip(name, clip), "");
  }
  testing::ProgramLimits limits;
  limits.addressSpaceBytes = 9 * 1024 * kMebibyte;

  const ProgramResult result = Convert({"-v", "-j", "3", "-d", "out", "clips"}, limits);

  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  for (const char* name : {"a", "b", "c"}) {
    EXPECT_NE(result.standardError.find(std::string("clips/") + name + ".mp4: completed!\n"),
              std::string::npos)
        << result.standardError;
    EXPECT_GT(std::filesystem::file_size(std::string("out/") + name + "-360.mp4"), 0u);
  }
  EXPECT_EQ(result.standardError.find("x264 [error]"), std::string::npos);
  EXPECT_EQ(result.standardError.find("Generic error"), std::string::npos);
  // Each plan names its threads; with more than two cores to each conversion, fewer.
  cpu_set_t cores;
  CPU_ZERO(&cores);
  ASSERT_EQ(sched_getaffinity(0, sizeof cores, &cores), 0);
  const int share = std::max(1, CPU_COUNT(&cores) / 3);
  const std::string plan = "encoder plan: ";
  for (std::size_t found = result.standardError.find(plan); found != std::string::npos;
       found = result.standardError.find(plan, found + 1)) {
    const int threads = std::stoi(result.standardError.substr(found + plan.size()));
    EXPECT_GE(threads, 1);
    if (share > 2) {
      EXPECT_LT(threads, share) << result.standardError.substr(found, 200);
    }
  }
  EXPECT_NE(result.standardError.find("under the limit"), std::string::npos);
}

}  // namespace
}  // namespace vistorb
