// SPDX-License-Identifier: GPL-3.0-or-later
// Every thread count of one conversion, decided here and handed to each part, which
// asks the machine nothing: the decoder's threads, the picture work's (the BGR
// scaler's slices, the YUV conversion's bands, the tone mapping's filter graphs, the
// image loops' pool) and the encoder's (its threads, x265's frame threads, and the
// frames the reading side fills ahead of it). Made once per conversion from the
// request (the encoder threads asked, the share of the machine the conversion runs
// in) and the machine's cores; its encoder part once the canvas is known, within the
// memory (the encoder memory plan).
//
// The window's request (one encoder thread, no machine share) keeps the window's one
// encoder thread and one decoder thread, and its bytes: the picture work takes the
// cores, and gives the bytes of one thread whatever their number.
//
// Threads: any; plain values and pure functions, but for the PlanThreads that reads
// the machine's cores.
#pragma once

#include <cstdint>
#include <optional>

#include "common/TranscodeOptions.h"
#include "plan/EncoderMemoryPlan.h"

namespace vistorb {

struct EncoderThreads {
  int threads = 1;       // as the encoder is given them: 0 lets it choose its own count
  int frameThreads = 0;  // x265's pictures encoded at once; 0: x265's own choice
  // The encoder frames the reading side converts into, ahead of the encoder.
  int pooledFrames = 3;
};

struct ThreadPlan {
  int cores = 1;               // of the machine (the process's affinity)
  int conversionsAtOnce = 1;   // that share the cores and the memory
  int decoderThreads = 1;      // the decoder's frame threads
  int toneMappingThreads = 1;  // each filter graph's, for HDR pictures
  // The BGR conversion's scaler threads at most: a picture takes one for each 128 of
  // its rows, up to that.
  int scalerThreads = 1;
  int yuvBands = 1;  // the YUV conversion's bands at most, run on the image loops
  // The image loops' pool. One pool serves the process and runs the loops of every
  // conversion at once: the first conversion's plan sizes it.
  int imageLoopThreads = 1;
  // As asked, until the canvas is known (PlanEncoderThreads).
  EncoderThreads encoder;
  // The pictures of the clip once known (ForPictures); 0 until then.
  std::int64_t pictures = 0;
};

// How many conversions of a batch run at once when the user does not say: one
// conversion leaves cores idle (x264's threads wait on each other's rows), so a
// batch runs one for every five cores, at least one.
int DefaultConversionsAtOnce(int cores);

// The plan of a request on a machine of this many cores.
ThreadPlan PlanThreads(const TranscodeOptions& request, int cores);
// The same, on the cores of the request's machine share, or without one on the
// machine's own (UsableCores).
ThreadPlan PlanThreads(const TranscodeOptions& request);

// The plan for a clip of this many pictures (0 or less: not known), before its
// decoder opens: frame threads work on a picture each, so the decoder's and the
// encoder's, where the plan chooses the encoder's (encoder threads 0 asked), are at
// most one a picture, and so are the pooled encoder frames. A one-picture clip does
// not start x264's 22 threads.
ThreadPlan ForPictures(ThreadPlan plan, std::int64_t pictures);

// The encoder's part of the plan, for a canvas of width x height: with a machine
// share, the threads the encoder memory plan chooses, or those asked checked by it
// (memory holds its verdict and figures); without one, the plan's own.
struct EncoderThreadPlan {
  EncoderThreads threads;
  std::optional<EncoderMemoryPlan> memory;
};
EncoderThreadPlan PlanEncoderThreads(const ThreadPlan& plan, const EncoderChoice& request,
                                     int width, int height);

}  // namespace vistorb
