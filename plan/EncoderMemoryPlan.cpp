// SPDX-License-Identifier: GPL-3.0-or-later
#include "plan/EncoderMemoryPlan.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "common/DecimalText.h"

namespace vistorb {
namespace {

constexpr std::int64_t kMebibyte = std::int64_t{1} << 20;

// The peak memory of whole vistorb-convert runs (GNU time's maximum resident set),
// measured with bench/encoder-memory-bench.sh: synthetic camera clips of 90 frames
// with lens radius 270, 540 and 1080 (canvas 1696 x 810, 3392 x 1620, 6784 x 3240),
// the window's encoder parameters at the encoders' default presets, FFmpeg 5.1,
// x264 0.164, x265 3.5, Debian 12 on x86-64 (15 cores). Per size, a straight line
// through the runs: x264 at 1, 4, 8, 16 and 22 threads (no run more than 70 MiB
// off it, the one-thread run below it); x265 at 1, 4, 8 and 16 pool threads with
// the frame threads X265FrameThreadsFor gives them (1 to 4), by frame thread (no
// run more than 60 MiB off): the pool threads themselves cost next to nothing.
struct MeasuredSize {
  std::int64_t pixels;             // of the canvas
  double fixedMebibytes;           // the conversion with no encoder thread
  double perThreadMebibytes;       // x264: each thread
  double perFrameThreadMebibytes;  // x265: each frame thread
};

constexpr MeasuredSize kX264[] = {
    {1696 * 810, 147.9, 15.95, 0.0},
    {3392 * 1620, 408.3, 53.19, 0.0},
    {6784 * 3240, 1453.9, 199.13, 0.0},
};

constexpr MeasuredSize kX265[] = {
    {1696 * 810, 239.0, 0.0, 27.8},
    {3392 * 1620, 720.0, 0.0, 81.3},
    {6784 * 3240, 2594.5, 0.0, 292.7},
};

// The address space a conversion maps beyond its memory: thread stacks, the
// allocator's arenas, buffers mapped whole and touched in part, the interpreter
// of the metadata step. Measured as the table above, for runs of 60 frames at 1, 4
// and 8 threads under an address-space limit (so with the allocator's arenas kept
// few, FitAllocatorToAddressSpaceLimit): VmPeak less the size mapped at the start,
// less the maximum resident set. Per size, a line at or above every run: x264 by
// thread, x265 by frame thread.
struct MeasuredMappings {
  std::int64_t pixels;
  double fixedMebibytes;
  double perThreadMebibytes;  // x264: each thread; x265: each frame thread
};

constexpr MeasuredMappings kX264Mappings[] = {
    {1696 * 810, 330.0, 28.0},
    {3392 * 1620, 380.0, 42.0},
    {6784 * 3240, 530.0, 82.0},
};

constexpr MeasuredMappings kX265Mappings[] = {
    {1696 * 810, 270.0, 66.0},
    {3392 * 1620, 330.0, 95.0},
    {6784 * 3240, 560.0, 70.0},
};

// x264's own choice is 1.5 threads per core; it warns when more than 16 are asked
// for, though not for its own count, which is the faster at every size (on 15 cores,
// 16 threads took 1.1 times as long as 22 at 3392 x 1620; 1.07 at 4096 x 1956 and
// 1.08 at 6784 x 3240, x264 alone on a noisy 4K camera's pictures). Conversions that
// share the machine gain nothing beyond one thread per core of theirs and one more
// from pictures this large (4K and more), where a thread costs the most memory
// (at 6784 x 3240, 16 threads take 0.8 times the memory of 22).
constexpr int kMostX264Threads = 16;
constexpr std::int64_t kLargePicturePixels = 8'000'000;

// What is kept free of the memory the plan may count on: for the rest of the
// machine, and for what the estimate misses.
std::int64_t MarginBytes(std::int64_t available) {
  return std::max<std::int64_t>(256 * kMebibyte, available / 10);
}

// The two measured sizes of a table around a picture size, or the nearest two beyond
// them, and a field's value there: in proportion to the pixels, along the line
// through the two (never below 0).
template <typename Row>
struct Bracket {
  const Row& low;
  const Row& high;
  double share;  // 0 at low's pixels, 1 at high's

  double At(double Row::*field) const {
    return std::max(0.0, low.*field + (high.*field - low.*field) * share);
  }
};

template <typename Row, std::size_t Rows>
Bracket<Row> BracketOf(const Row (&table)[Rows], std::int64_t pixels) {
  std::size_t upper = 1;
  while (upper + 1 < Rows && pixels > table[upper].pixels) ++upper;
  const Row& low = table[upper - 1];
  const Row& high = table[upper];
  return {low, high,
          static_cast<double>(pixels - low.pixels) / static_cast<double>(high.pixels - low.pixels)};
}

MeasuredSize AtSize(const MeasuredSize (&table)[3], std::int64_t pixels) {
  const Bracket<MeasuredSize> bracket = BracketOf(table, pixels);
  return {pixels, bracket.At(&MeasuredSize::fixedMebibytes),
          bracket.At(&MeasuredSize::perThreadMebibytes),
          bracket.At(&MeasuredSize::perFrameThreadMebibytes)};
}

MeasuredMappings MappingsAtSize(const MeasuredMappings (&table)[3], std::int64_t pixels) {
  const Bracket<MeasuredMappings> bracket = BracketOf(table, pixels);
  return {pixels, bracket.At(&MeasuredMappings::fixedMebibytes),
          bracket.At(&MeasuredMappings::perThreadMebibytes)};
}

// The threads when nothing is asked: x264's own choice for the cores of this
// conversion's share (1.5 a core), capped for large pictures where conversions share
// the machine; x265's pool of a thread per core. Several conversions at once each
// take x264's choice for twice their share (3 conversions on 15 cores: 15 each, at
// 4K 11), never more than for the whole machine: x264's threads wait on each other's
// rows, and the cores one conversion leaves idle then go to the others. Six noisy
// 1080p clips with --jobs 3 took 0.96 times as long with 15 threads each as with 7
// (bench/batch-bench.sh), as fast as three processes with every core each under GNU
// parallel, at half their memory.
int ChosenThreads(const EncoderMemoryRequest& request) {
  const int atOnce = std::max(1, request.conversionsAtOnce);
  const int share = std::max(1, request.cores / atOnce);
  int chosen = share;
  if (request.codec == EncoderChoice::Codec::H264) {
    // With more conversions than cores no core is left idle to lend.
    const int lent = atOnce > 1 && atOnce < request.cores ? 2 : 1;
    const int cores = std::min(request.cores, lent * request.cores / atOnce);
    const std::int64_t pixels = std::int64_t{request.width} * request.height;
    const int ownChoice = std::max(cores * 3 / 2, 1);
    chosen = atOnce == 1 || pixels < kLargePicturePixels
                 ? ownChoice
                 : std::min({ownChoice, kMostX264Threads, cores + 1});
  }
  if (request.mostThreads > 0 && request.mostThreads < chosen) {
    chosen = static_cast<int>(request.mostThreads);
  }
  return chosen;
}

int FrameThreadsFor(EncoderChoice::Codec codec, int threads) {
  return codec == EncoderChoice::Codec::Hevc ? X265FrameThreadsFor(threads) : threads;
}

}  // namespace

int X265FrameThreadsFor(int poolThreads) {
  if (poolThreads >= 32) return 5;
  if (poolThreads >= 16) return 4;
  if (poolThreads >= 8) return 3;
  if (poolThreads >= 4) return 2;
  return 1;
}

std::int64_t EstimateConversionBytes(EncoderChoice::Codec codec, int width, int height, int threads,
                                     int frameThreads) {
  const bool hevc = codec == EncoderChoice::Codec::Hevc;
  const MeasuredSize size = AtSize(hevc ? kX265 : kX264, std::int64_t{width} * height);
  const double mebibytes = size.fixedMebibytes + size.perThreadMebibytes * threads +
                           size.perFrameThreadMebibytes * (hevc ? frameThreads : 0);
  return static_cast<std::int64_t>(std::ceil(mebibytes)) * kMebibyte;
}

std::int64_t EstimateConversionAddressSpace(EncoderChoice::Codec codec, int width, int height,
                                            int threads, int frameThreads) {
  const bool hevc = codec == EncoderChoice::Codec::Hevc;
  const MeasuredMappings mappings =
      MappingsAtSize(hevc ? kX265Mappings : kX264Mappings, std::int64_t{width} * height);
  const double mebibytes =
      mappings.fixedMebibytes + mappings.perThreadMebibytes * (hevc ? frameThreads : threads);
  return EstimateConversionBytes(codec, width, height, threads, frameThreads) +
         static_cast<std::int64_t>(std::ceil(mebibytes)) * kMebibyte;
}

std::int64_t UsableShareBytes(std::int64_t availableBytes, int conversionsAtOnce) {
  if (availableBytes < 0) return -1;
  const std::int64_t usable =
      std::max<std::int64_t>(0, availableBytes - MarginBytes(availableBytes));
  return usable / std::max(1, conversionsAtOnce);
}

EncoderMemoryPlan PlanEncoderMemory(const EncoderMemoryRequest& request) {
  EncoderMemoryPlan plan;
  plan.usableBytes = UsableShareBytes(request.availableBytes, request.conversionsAtOnce);
  plan.usableAddressSpaceBytes =
      UsableShareBytes(request.addressSpaceBytes, request.conversionsAtOnce);
  // Sets the estimates for a count of threads; true when both fit where known.
  const auto fits = [&request, &plan](int threads) {
    const int frameThreads = FrameThreadsFor(request.codec, threads);
    plan.neededBytes = EstimateConversionBytes(request.codec, request.width, request.height,
                                               threads, frameThreads);
    plan.neededAddressSpaceBytes = EstimateConversionAddressSpace(
        request.codec, request.width, request.height, threads, frameThreads);
    const bool memoryFits = plan.usableBytes < 0 || plan.neededBytes <= plan.usableBytes;
    const bool addressSpaceFits = plan.usableAddressSpaceBytes < 0 ||
                                  plan.neededAddressSpaceBytes <= plan.usableAddressSpaceBytes;
    plan.addressSpaceDecides = memoryFits && !addressSpaceFits;
    return memoryFits && addressSpaceFits;
  };
  if (request.requestedThreads > 0) {
    plan.threads = request.requestedThreads;
    if (!fits(plan.threads)) plan.verdict = EncoderMemoryPlan::Verdict::DoesNotFit;
  } else {
    const int chosen = ChosenThreads(request);
    plan.threads = chosen;
    bool fitting = fits(plan.threads);
    while (!fitting && plan.threads > 1) fitting = fits(--plan.threads);
    plan.encoderChoosesCount = request.codec == EncoderChoice::Codec::H264 &&
                               request.conversionsAtOnce == 1 && plan.threads == chosen &&
                               chosen > kMostX264Threads;
    if (!fitting) plan.verdict = EncoderMemoryPlan::Verdict::Refused;
  }
  plan.frameThreads = FrameThreadsFor(request.codec, plan.threads);
  return plan;
}

std::string GigabytesText(std::int64_t bytes) {
  return DecimalText(static_cast<double>(bytes) / 1e9, 1) + " GB";
}

}  // namespace vistorb
