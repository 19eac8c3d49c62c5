// SPDX-License-Identifier: GPL-3.0-or-later
// How many threads a conversion's encoder runs with, so that the conversions
// running at once fit in the memory the process has: x264 holds a whole picture
// and more for each frame thread, which at 4K and every core is several gigabytes.
// The plan is made before the encoder opens, from the canvas size, the cores and
// the memory of this conversion's share; it either chooses the threads or, when
// they were asked for, checks them.
//
// Threads: any; pure functions.
#pragma once

#include <cstdint>
#include <string>

#include "common/TranscodeOptions.h"

namespace vistorb {

struct EncoderMemoryRequest {
  EncoderChoice::Codec codec = EncoderChoice::Codec::H264;
  int width = 0;  // the canvas
  int height = 0;
  int cores = 1;              // of the machine (the process's affinity)
  int conversionsAtOnce = 1;  // sharing the cores and the memory
  int requestedThreads = 0;   // 0: the plan chooses; else obeyed
  // The memory the process can still take, for all conversions at once; below 0
  // when it is not known (threads are then chosen by the cores alone).
  std::int64_t availableBytes = -1;
  // The address space left under the process's limit (RLIMIT_AS), for all of them;
  // below 0 when there is no limit. It is spent faster than memory: every thread's
  // stack and every mapping count whole, touched or not.
  std::int64_t addressSpaceBytes = -1;
  // Above 0: the plan chooses no more than these (the pictures of a short clip).
  std::int64_t mostThreads = 0;
};

struct EncoderMemoryPlan {
  enum class Verdict {
    Fits,
    DoesNotFit,  // the threads asked for need more than this conversion's share
    Refused,     // the threads were to be chosen, and not even one fits
  };
  Verdict verdict = Verdict::Fits;
  // x264's threads (one picture each), x265's pool threads.
  int threads = 1;
  // Pictures encoded at once: x264's threads, x265's frame threads.
  int frameThreads = 1;
  // The threads are x264's own count for these cores, beyond the 16 it warns
  // against when they are asked for: the encoder is to choose them itself (thread
  // count 0), which gives the same count without the warning.
  bool encoderChoosesCount = false;
  std::int64_t neededBytes = 0;  // the whole conversion's estimate, at these threads
  // This conversion's share of the available memory, less the margin kept free;
  // below 0 when not known.
  std::int64_t usableBytes = -1;
  // The same of the address space, where a limit is set; below 0 otherwise.
  std::int64_t neededAddressSpaceBytes = 0;
  std::int64_t usableAddressSpaceBytes = -1;
  // The verdict comes from the address-space limit: the figures to tell are those two.
  bool addressSpaceDecides = false;
};

EncoderMemoryPlan PlanEncoderMemory(const EncoderMemoryRequest& request);

// The estimate of a whole conversion's peak memory (decoder, engine, our buffers
// and the encoder), at these threads.
std::int64_t EstimateConversionBytes(EncoderChoice::Codec codec, int width, int height, int threads,
                                     int frameThreads);

// The address space a whole conversion maps at its peak, at these threads: its
// memory, and the stacks, the allocator's reserves and the untouched mappings
// beside it.
std::int64_t EstimateConversionAddressSpace(EncoderChoice::Codec codec, int width, int height,
                                            int threads, int frameThreads);

// One conversion's share of what the process may still take for conversionsAtOnce
// of them, less the margin kept free; below 0 when available is not known (below 0).
std::int64_t UsableShareBytes(std::int64_t availableBytes, int conversionsAtOnce);

// x265's frame threads for a count of pool threads, as x265 picks them for as many
// cores (it counts the machine's, not the pool's).
int X265FrameThreadsFor(int poolThreads);

// "2.4 GB": bytes in decimal gigabytes, one decimal.
std::string GigabytesText(std::int64_t bytes);

}  // namespace vistorb
