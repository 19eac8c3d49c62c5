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
  return encoderThreads <= 0 ? kMostDecoderThreads
                             : std::min(encoderThreads, kMostDecoderThreads);
}

// Beyond this many encoder threads, more frames in the pool only take memory (the
// encoder copies each picture as it takes it): at 1080p, 4 frames or 10 convert as
// fast, and each frame takes 8 MB. The pool holds the encoder's threads (at most
// these) and two more, so that the reading side fills one frame while the encoder
// takes another, and may run ahead while the encoder's threads are busy.
constexpr int kMostPooledEncoderThreads = 2;

EncoderThreads AsAsked(int threads, int frameThreads) {
  const int pooled = threads <= 0 ? kMostPooledEncoderThreads
                                  : std::min(threads, kMostPooledEncoderThreads);
  return {.threads = threads, .frameThreads = frameThreads, .pooledFrames = pooled + 2};
}

}  // namespace

ThreadPlan PlanThreads(const TranscodeOptions& request, int cores) {
  const EncoderChoice& encoder = request.encoder;
  ThreadPlan plan;
  plan.cores = std::max(1, cores);
  plan.conversionsAtOnce = encoder.machine ? std::max(1, encoder.machine->conversionsAtOnce) : 1;
  plan.decoderThreads = DecoderThreadsFor(encoder.threads);
  // The filter graphs keep pace with the decoder that feeds them.
  plan.toneMappingThreads = plan.decoderThreads;
  // The picture work gives the same bytes on any number of threads. It takes the
  // machine's cores whatever the conversions at once: the image loops' pool runs one
  // loop at a time, the others on their callers (ImageLoopThreads.h).
  plan.scalerThreads = plan.cores;
  plan.yuvBands = plan.cores;
  plan.imageLoopThreads = plan.cores;
  plan.encoder = AsAsked(encoder.threads, 0);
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
                         .addressSpaceBytes = machine.addressSpaceBytes});
  const bool hevc = request.codec == EncoderChoice::Codec::Hevc;
  return {.threads = AsAsked(memory.encoderChoosesCount ? 0 : memory.threads,
                             hevc ? memory.frameThreads : 0),
          .memory = memory};
}

}  // namespace vistorb
