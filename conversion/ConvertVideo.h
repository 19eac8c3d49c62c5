// SPDX-License-Identifier: GPL-3.0-or-later
// The transcode pipeline: decodes the input, unwraps every picture with the
// engine, encodes it as H.264 and writes it into an MP4 file, with every other
// stream the MP4 can hold copied (or converted into a codec it holds) and the
// camera's tags. Reports through the conversion's events.
//
// Threads: runs on the calling thread (a job's worker); conversions on other threads
// may run at the same time. The encoder runs on a thread of the conversion's own,
// joined before it returns; every event is reported from the calling thread.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <thread>

#include "common/TranscodeOptions.h"
#include "input/OpenedInput.h"
#include "plan/ThreadPlan.h"
#include "services/ConversionEvents.h"
#include "settings/ConversionSettings.h"

namespace vistorb {

enum class TranscodeResult {
  Succeeded,  // the trailer was written and no frame failed: outPath holds a complete MP4
  // The trailer was written and the output side failed nowhere, but the input side
  // lost pictures or packets (a damaged packet, say); their count has been shown.
  // outPath holds a complete MP4 without them.
  SucceededWithLostFrames,
  Failed,     // a message (or none, where the failure is silent) has been shown; outPath,
              // if it exists, is incomplete
  Cancelled,  // stop was requested; torn down quietly
};

struct TranscodeEnd {
  TranscodeResult result = TranscodeResult::Failed;
  std::int32_t lostPictures = 0;  // on the input side
  std::string reason;             // the first message acknowledged; empty if none
  PictureCounts pictures{};       // of a video; a photo's stay empty
  // A finished video conversion's parts, released on a thread of their own while the
  // caller goes on with the file (the encoder's threads joined and its memory
  // returned: 20 ms at 1080p, 40 at 4K); joined when this end goes.
  std::jthread release{};
};

// Reads projectionMode and compressWidth when the engine is made, outputPath when
// the output attributes are shown. The output file is closed when it returns, and
// every part of the conversion is released once the end it returns goes (its
// release). Its threads are the plan of the options (PlanThreads). opened: the
// input as its probe opened it, which the conversion takes instead of opening the
// file again, when it was handed over.
TranscodeEnd ConvertVideo(const std::string& inPath, const std::string& outPath,
                          ConversionEvents& events, const SharedSettings& settings,
                          const TranscodeOptions& options = {}, std::stop_token stop = {},
                          const InputHandover& opened = {});
// The same on threads planned by the caller.
TranscodeEnd ConvertVideo(const std::string& inPath, const std::string& outPath,
                          ConversionEvents& events, const SharedSettings& settings,
                          const TranscodeOptions& options, const ThreadPlan& threads,
                          std::stop_token stop = {}, const InputHandover& opened = {});

}  // namespace vistorb
