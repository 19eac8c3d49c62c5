// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder memory plan: the threads it chooses for a picture size, the cores and
// the memory of a conversion's share; threads asked for, checked; a refusal with its
// figures. And the memory a process is left, read from a tree made like /proc and
// /sys.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/Messages.h"
#include "plan/EncoderMemoryPlan.h"
#include "plan/MachineResources.h"
#include "plan/PlanMessages.h"
#include "tests/support/ScratchDirectory.h"

namespace vistorb {
namespace {

using Codec = EncoderChoice::Codec;
using Verdict = EncoderMemoryPlan::Verdict;

constexpr std::int64_t kGigabyte = 1'000'000'000;

// A 1080p camera's canvas and a 4K camera's.
constexpr int kCanvas1080Width = 3392, kCanvas1080Height = 1620;
constexpr int kCanvas4kWidth = 6784, kCanvas4kHeight = 3240;

std::int64_t Estimate(Codec codec, int width, int height, int threads) {
  const int frameThreads = codec == Codec::Hevc ? X265FrameThreadsFor(threads) : threads;
  return EstimateConversionBytes(codec, width, height, threads, frameThreads);
}

// Memory in which exactly this many threads fit, after the margin, for one conversion.
std::int64_t AvailableForThreads(Codec codec, int width, int height, int threads) {
  const std::int64_t need = Estimate(codec, width, height, threads);
  const std::int64_t nextNeed = Estimate(codec, width, height, threads + 1);
  return (need + (nextNeed - need) / 2) * 10 / 9;  // the margin is a tenth above 2.6 GB
}

TEST(EncoderMemoryPlanTest, ChoosesTheThreadsForTheCoresAndTheMemory) {
  const struct Case {
    const char* what;
    EncoderMemoryRequest request;
    int threads;
    int frameThreads;
  } cases[] = {
      {"1080p, plenty of memory: x264's 1.5 threads per core",
       {Codec::H264, kCanvas1080Width, kCanvas1080Height, 8, 1, 0, 20 * kGigabyte},
       12,
       12},
      {"1080p, many cores: x264's own count, which it chooses itself",
       {Codec::H264, kCanvas1080Width, kCanvas1080Height, 15, 1, 0, 20 * kGigabyte},
       22,
       22},
      {"4K, 8 cores: x264's 1.5 threads per core",
       {Codec::H264, kCanvas4kWidth, kCanvas4kHeight, 8, 1, 0, 20 * kGigabyte},
       12,
       12},
      {"4K: x264's own count",
       {Codec::H264, kCanvas4kWidth, kCanvas4kHeight, 15, 1, 0, 20 * kGigabyte},
       22,
       22},
      {"4K, memory not known: by the cores alone",
       {Codec::H264, kCanvas4kWidth, kCanvas4kHeight, 15, 1, 0, -1},
       22,
       22},
      {"4K on an 8 GB machine: as many as fit",
       {Codec::H264, kCanvas4kWidth, kCanvas4kHeight, 15, 1, 0,
        AvailableForThreads(Codec::H264, kCanvas4kWidth, kCanvas4kHeight, 9)},
       9,
       9},
      {"three jobs: x264's 1.5 threads per core of twice each share",
       {Codec::H264, 3392, 1620, 15, 3, 0, 20 * kGigabyte},
       15,
       15},
      {"six jobs: the shares' cores counted whole",
       {Codec::H264, 3392, 1620, 15, 6, 0, 20 * kGigabyte},
       7,
       7},
      {"4K, three jobs: a thread per core of twice the share and one more",
       {Codec::H264, kCanvas4kWidth, kCanvas4kHeight, 15, 3, 0, 20 * kGigabyte},
       11,
       11},
      {"a clip of two pictures: a thread each",
       {Codec::H264, 3392, 1620, 15, 1, 0, 20 * kGigabyte, -1, 2},
       2,
       2},
      {"x265, a clip of one picture",
       {Codec::Hevc, 3392, 1620, 15, 1, 0, 20 * kGigabyte, -1, 1},
       1,
       1},
      {"three jobs share the memory",
       {Codec::H264, kCanvas1080Width, kCanvas1080Height, 15, 3, 0,
        3 * AvailableForThreads(Codec::H264, kCanvas1080Width, kCanvas1080Height, 3)},
       3,
       3},
      {"more jobs than cores: one thread each",
       {Codec::H264, kCanvas1080Width, kCanvas1080Height, 4, 6, 0, 20 * kGigabyte},
       1,
       1},
      {"one core", {Codec::H264, 1696, 810, 1, 1, 0, 20 * kGigabyte}, 1, 1},
      {"x265: a pool thread per core, its frame threads",
       {Codec::Hevc, kCanvas1080Width, kCanvas1080Height, 15, 1, 0, 20 * kGigabyte},
       15,
       3},
      {"x265 within the memory: the most pool threads whose frame threads fit",
       {Codec::Hevc, kCanvas4kWidth, kCanvas4kHeight, 15, 1, 0,
        AvailableForThreads(Codec::Hevc, kCanvas4kWidth, kCanvas4kHeight, 7)},
       7,
       2},
      {"asked for: obeyed", {Codec::H264, kCanvas4kWidth, kCanvas4kHeight, 15, 1, 3, -1}, 3, 3},
      {"asked for: obeyed beyond the clip's pictures",
       {Codec::H264, 3392, 1620, 15, 1, 3, -1, -1, 1},
       3,
       3},
  };
  for (const Case& planCase : cases) {
    SCOPED_TRACE(planCase.what);
    const EncoderMemoryPlan plan = PlanEncoderMemory(planCase.request);
    EXPECT_EQ(plan.verdict, Verdict::Fits);
    EXPECT_EQ(plan.threads, planCase.threads);
    EXPECT_EQ(plan.frameThreads, planCase.frameThreads);
    const EncoderMemoryRequest& request = planCase.request;
    // Beyond 16 x264 is left to choose its own count, the same one, without its warning.
    EXPECT_EQ(plan.encoderChoosesCount, request.codec == Codec::H264 && planCase.threads > 16);
    EXPECT_EQ(plan.neededBytes,
              Estimate(request.codec, request.width, request.height, planCase.threads));
    if (plan.usableBytes >= 0) {
      EXPECT_LE(plan.neededBytes, plan.usableBytes);
    }
  }
}

// More threads take more memory (x265's: where its frame threads grow), larger
// pictures too.
TEST(EncoderMemoryPlanTest, EstimatesGrowWithThreadsAndPictures) {
  for (const Codec codec : {Codec::H264, Codec::Hevc}) {
    for (const int threads : {1, 2, 8, 22}) {
      EXPECT_LT(Estimate(codec, 320, 240, threads), Estimate(codec, 1696, 810, threads));
      EXPECT_LT(Estimate(codec, 1696, 810, threads), Estimate(codec, 4000, 2000, threads));
      EXPECT_LT(Estimate(codec, 4000, 2000, threads), Estimate(codec, 13568, 6480, threads));
      EXPECT_LT(Estimate(codec, 4000, 2000, threads), Estimate(codec, 4000, 2000, threads * 4));
    }
  }
}

TEST(EncoderMemoryPlanTest, AThreadCountAskedForIsObeyedAndChecked) {
  const std::int64_t fourThreads =
      AvailableForThreads(Codec::H264, kCanvas4kWidth, kCanvas4kHeight, 4);
  const struct Case {
    int requested;
    Verdict verdict;
  } cases[] = {
      {1, Verdict::Fits}, {4, Verdict::Fits}, {5, Verdict::DoesNotFit}, {22, Verdict::DoesNotFit}};
  for (const Case& askedCase : cases) {
    SCOPED_TRACE(askedCase.requested);
    const EncoderMemoryPlan plan = PlanEncoderMemory(
        {Codec::H264, kCanvas4kWidth, kCanvas4kHeight, 15, 1, askedCase.requested, fourThreads});
    EXPECT_EQ(plan.threads, askedCase.requested);
    EXPECT_EQ(plan.verdict, askedCase.verdict);
  }
  // Even one thread that does not fit is obeyed when asked for, never refused.
  EXPECT_EQ(PlanEncoderMemory({Codec::H264, kCanvas4kWidth, kCanvas4kHeight, 15, 1, 1, 0}).verdict,
            Verdict::DoesNotFit);
}

// Under an address-space limit, the threads are those whose mappings fit in its
// share too, however much memory there is; and a limit that one thread's mappings
// exceed refuses, with the address space as the deciding figure.
TEST(EncoderMemoryPlanTest, TheAddressSpaceLimitIsOneMoreBound) {
  const auto mapped = [](Codec codec, int threads) {
    const int frameThreads = codec == Codec::Hevc ? X265FrameThreadsFor(threads) : threads;
    return EstimateConversionAddressSpace(codec, kCanvas4kWidth, kCanvas4kHeight, threads,
                                          frameThreads);
  };
  for (const Codec codec : {Codec::H264, Codec::Hevc}) {
    SCOPED_TRACE(codec == Codec::Hevc ? "hevc" : "h264");
    // Address space mapped beyond the memory, always.
    EXPECT_GT(mapped(codec, 1), Estimate(codec, kCanvas4kWidth, kCanvas4kHeight, 1));
    // x265's pool threads map little of their own: its counts that add a frame thread.
    const std::vector<int> counts =
        codec == Codec::Hevc ? std::vector<int>{3, 7} : std::vector<int>{1, 3, 8};
    for (const int threads : counts) {
      SCOPED_TRACE(threads);
      // Three conversions, room for exactly this many threads each after the margin.
      const std::int64_t room = (mapped(codec, threads) + mapped(codec, threads + 1)) / 2 * 3;
      EncoderMemoryRequest request{codec, kCanvas4kWidth,  kCanvas4kHeight, 30, 3,
                                   0,     100 * kGigabyte, room * 10 / 9};
      const EncoderMemoryPlan plan = PlanEncoderMemory(request);
      EXPECT_EQ(plan.verdict, Verdict::Fits);
      EXPECT_EQ(plan.threads, threads);
      EXPECT_LE(plan.neededAddressSpaceBytes, plan.usableAddressSpaceBytes);
    }
  }
  const EncoderMemoryPlan refused = PlanEncoderMemory(
      {Codec::H264, kCanvas4kWidth, kCanvas4kHeight, 15, 1, 0, 100 * kGigabyte, 2 * kGigabyte});
  EXPECT_EQ(refused.verdict, Verdict::Refused);
  EXPECT_TRUE(refused.addressSpaceDecides);
  // Without a limit, the memory alone decides.
  EXPECT_EQ(PlanEncoderMemory(
                {Codec::H264, kCanvas4kWidth, kCanvas4kHeight, 15, 1, 0, 100 * kGigabyte, -1})
                .threads,
            22);
}

TEST(EncoderMemoryPlanTest, RefusesWithTheFiguresWhenOneThreadDoesNotFit) {
  const std::int64_t oneThread = Estimate(Codec::H264, kCanvas4kWidth, kCanvas4kHeight, 1);
  for (const std::int64_t available : {std::int64_t{0}, 1 * kGigabyte, oneThread}) {
    SCOPED_TRACE(available);
    const EncoderMemoryPlan plan =
        PlanEncoderMemory({Codec::H264, kCanvas4kWidth, kCanvas4kHeight, 15, 1, 0, available});
    EXPECT_EQ(plan.verdict, Verdict::Refused);
    EXPECT_EQ(plan.threads, 1);
    EXPECT_EQ(plan.neededBytes, oneThread);
    EXPECT_LT(plan.usableBytes, available + 1);
    EXPECT_LT(plan.usableBytes, oneThread);
  }
  // The margin is kept: the estimate alone is refused (above), with 300 MB more it fits.
  EXPECT_EQ(PlanEncoderMemory(
                {Codec::H264, kCanvas4kWidth, kCanvas4kHeight, 15, 1, 0, oneThread + 300'000'000})
                .verdict,
            Verdict::Fits);

  const EncoderMemoryPlan plan =
      PlanEncoderMemory({Codec::H264, kCanvas4kWidth, kCanvas4kHeight, 15, 1, 0, 1 * kGigabyte});
  const std::string message = messages::EncoderMemoryRefused(GigabytesText(plan.neededBytes),
                                                             GigabytesText(plan.usableBytes),
                                                             kCanvas4kWidth, kCanvas4kHeight);
  EXPECT_NE(message.find("needs about " + GigabytesText(oneThread) + " for 6784 x 3240 pictures"),
            std::string::npos)
      << message;
  EXPECT_NE(message.find(", 0.7 GB available; "), std::string::npos) << message;
  EXPECT_NE(message.find("--max-width"), std::string::npos) << message;
}

TEST(EncoderMemoryPlanTest, GigabytesAreDecimalWithOneDecimal) {
  EXPECT_EQ(GigabytesText(2'400'000'000), "2.4 GB");
  EXPECT_EQ(GigabytesText(1'149'000'000), "1.1 GB");
  EXPECT_EQ(GigabytesText(0), "0.0 GB");
}

class AvailableMemoryTest : public ::testing::Test {
 protected:
  void Write(const std::string& name, const std::string& text) {
    const std::filesystem::path path = scratch_.path() / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  std::optional<std::int64_t> Available() const {
    return AvailableMemoryBytes(scratch_.path().string() + "/");
  }

  testing::ScratchDirectory scratch_;
};

constexpr const char* kMeminfo =
    "MemTotal:       25000000 kB\nMemFree:         1000000 kB\nMemAvailable:   20000000 kB\n";
constexpr std::int64_t kMemAvailable = std::int64_t{20000000} * 1024;

TEST_F(AvailableMemoryTest, WithoutALimitIsMemAvailable) {
  Write("proc/meminfo", kMeminfo);
  Write("proc/self/cgroup", "0::/user.slice\n");
  Write("sys/fs/cgroup/user.slice/memory.max", "max\n");
  EXPECT_EQ(Available(), kMemAvailable);
}

TEST_F(AvailableMemoryTest, AVersionTwoLimitLeavesWhatItsUsageDoesNot) {
  Write("proc/meminfo", kMeminfo);
  Write("proc/self/cgroup", "0::/build/job\n");
  Write("sys/fs/cgroup/build/job/memory.max", "3000000000\n");
  Write("sys/fs/cgroup/build/job/memory.current", "1000000000\n");
  EXPECT_EQ(Available(), 2'000'000'000);
  // A tighter limit above the group counts too.
  Write("sys/fs/cgroup/build/memory.max", "1500000000\n");
  Write("sys/fs/cgroup/build/memory.current", "1000000000\n");
  EXPECT_EQ(Available(), 500'000'000);
}

TEST_F(AvailableMemoryTest, AVersionOneLimitCounts) {
  Write("proc/meminfo", kMeminfo);
  Write("proc/self/cgroup", "5:devices:/\n4:memory:/api/task\n3:cpu,cpuacct:/\n");
  Write("sys/fs/cgroup/memory/api/task/memory.limit_in_bytes", "8000000000\n");
  Write("sys/fs/cgroup/memory/api/task/memory.usage_in_bytes", "7000000000\n");
  Write("sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n");
  EXPECT_EQ(Available(), 1'000'000'000);
  // Never more than the machine has.
  Write("sys/fs/cgroup/memory/api/task/memory.limit_in_bytes", "30000000000\n");
  EXPECT_EQ(Available(), kMemAvailable);
}

// RLIMIT_AS less what the process maps now (VmSize); nothing without a limit.
TEST_F(AvailableMemoryTest, TheAddressSpaceLeftIsTheLimitLessWhatIsMapped) {
  const std::string root = scratch_.path().string() + "/";
  Write("proc/self/status", "Name:\tvistorb-convert\nVmPeak:\t 900000 kB\nVmSize:\t  500000 kB\n");
  EXPECT_EQ(AddressSpaceRoomBytes(std::int64_t{2'000'000'000}, root),
            2'000'000'000 - std::int64_t{500000} * 1024);
  EXPECT_EQ(AddressSpaceRoomBytes(std::int64_t{100'000'000}, root), 0);
  EXPECT_EQ(AddressSpaceRoomBytes(std::nullopt, root), std::nullopt);
  // What cannot be read counts as all of the limit taken.
  Write("proc/self/status", "Name:\tvistorb-convert\n");
  EXPECT_EQ(AddressSpaceRoomBytes(std::int64_t{2'000'000'000}, root), 0);
}

TEST_F(AvailableMemoryTest, NothingReadableIsNotKnown) {
  EXPECT_EQ(Available(), std::nullopt);
  Write("proc/meminfo", "MemTotal: 1 kB\n");
  Write("proc/self/cgroup", "garbage\n0::\n");
  EXPECT_EQ(Available(), std::nullopt);
}

}  // namespace
}  // namespace vistorb
