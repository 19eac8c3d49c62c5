// SPDX-License-Identifier: GPL-3.0-or-later
#include "plan/ThreadPlan.h"

#include <algorithm>

#include "plan/MachineResources.h"

namespace vistorb {
namespace {

// The decoder's threads for the encoder threads asked: the window's one thread
// stays one; more encoder threads bring the decoder's along, a few of them: each
// takes memory, and four keep up with the encoder. (Its frame threads give the
// pictures one thread makes, whatever their number.)
constexpr int kMostDecoderThreads = 4;

int DecoderThreadsFor(int encoderThreads) {
  if (encoderThreads == 1) return 1;
  return encoderThreads <= 0 ? kMostDecoderThreads : std::min(encoderThreads, kMostDecoderThreads);
}

// Beyond this many encoder threads, more frames in the pool only take memory (the
// encoder copies each picture as it takes it): at 1080p, 4 frames or 10 convert as
// fast, and each frame takes 8 MB. The pool holds the encoder's threads (at most
// these) and two more, so that the reading side fills one frame while the encoder
// takes another, and may run ahead while the encoder's threads are busy.
constexpr int kMostPooledEncoderThreads = 2;

EncoderThreads AsAsked(int threads, int frameThreads) {
  const int pooled =
      threads <= 0 ? kMostPooledEncoderThreads : std::min(threads, kMostPooledEncoderThreads);
  return {.threads = threads, .frameThreads = frameThreads, .pooledFrames = pooled + 2};
}

// A frame of the pool for each picture at most: a short clip touches no more fresh
// memory than it fills (8 MB a frame at 1080p, a good part of a one-picture clip's
// time).
EncoderThreads ForPictures(EncoderThreads threads, std::int64_t pictures) {
  if (pictures > 0 && pictures < threads.pooledFrames) {
    threads.pooledFrames = static_cast<int>(pictures);
  }
  return threads;
}

// x264's own thread count for these cores, which threads 0 lets it choose.
int X264OwnThreads(int cores) { return std::max(1, cores * 3 / 2); }

// Measured with bench/batch-bench.sh on 15 cores (six noisy clips): --jobs 1 took
// 1.18 times as long as --jobs 3 at 1080p and 1.37 times at 4K; --jobs 6 gained
// nothing more at 1080p.
constexpr int kCoresPerDefaultConversion = 5;

}  // namespace

int DefaultConversionsAtOnce(int cores) { return std::max(1, cores / kCoresPerDefaultConversion); }

ThreadPlan PlanThreads(const TranscodeOptions& request, int cores) {
  const EncoderChoice& encoder = request.encoder;
  ThreadPlan plan;
  plan.cores = std::max(1, cores);
  plan.conversionsAtOnce = encoder.machine ? std::max(1, encoder.machine->conversionsAtOnce) : 1;
  plan.decoderThreads = DecoderThreadsFor(encoder.threads);
  // The filter graphs keep pace with the decoder that feeds them.
  plan.toneMappingThreads = plan.decoderThreads;
  // The picture work gives the same bytes on any number of threads. It takes the
  // machine's cores whatever the conversions at once: the image loops' one pool runs
  // the loops of all of them (ImageLoopThreads.h), and a conversion that runs alone
  // at the end of a batch has the cores to itself.
  plan.scalerThreads = plan.cores;
  plan.yuvBands = plan.cores;
  plan.imageLoopThreads = plan.cores;
  plan.encoder = AsAsked(encoder.threads, 0);
  return plan;
}

ThreadPlan ForPictures(ThreadPlan plan, std::int64_t pictures) {
  plan.pictures = std::max<std::int64_t>(0, pictures);
  if (plan.pictures == 0) return plan;
  const auto atMost = [&plan](int threads) {
    return static_cast<int>(std::min<std::int64_t>(threads, plan.pictures));
  };
  plan.decoderThreads = atMost(plan.decoderThreads);
  plan.toneMappingThreads = atMost(plan.toneMappingThreads);
  // Chosen by the encoder, without a machine share: its own count for the cores.
  if (plan.encoder.threads == 0 && plan.pictures < X264OwnThreads(plan.cores)) {
    plan.encoder = AsAsked(atMost(X264OwnThreads(plan.cores)), plan.encoder.frameThreads);
  }
  plan.encoder = ForPictures(plan.encoder, plan.pictures);
  return plan;
}

ThreadPlan PlanThreads(const TranscodeOptions& request) {
  return PlanThreads(request,
                     request.encoder.machine ? request.encoder.machine->cores : UsableCores());
}

EncoderThreadPlan PlanEncoderThreads(const ThreadPlan& plan, const EncoderChoice& request,
                                     int width, int height) {
  if (!request.machine) return {.threads = plan.encoder, .memory = std::nullopt};
  const EncoderChoice::MachineShare& machine = *request.machine;
  const EncoderMemoryPlan memory =
      PlanEncoderMemory({.codec = request.codec,
                         .width = width,
                         .height = height,
                         .cores = plan.cores,
                         .conversionsAtOnce = plan.conversionsAtOnce,
                         .requestedThreads = request.threads,
                         .availableBytes = machine.availableBytes,
                         .addressSpaceBytes = machine.addressSpaceBytes,
                         .mostThreads = plan.pictures});
  const bool hevc = request.codec == EncoderChoice::Codec::Hevc;
  return {.threads = ForPictures(AsAsked(memory.encoderChoosesCount ? 0 : memory.threads,
                                         hevc ? memory.frameThreads : 0),
                                 plan.pictures),
          .memory = memory};
}

}  // namespace vistorb
