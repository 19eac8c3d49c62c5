// SPDX-License-Identifier: GPL-3.0-or-later
// The transcode pipeline: decodes the input, unwraps every picture with the
// engine, encodes it as H.264 and writes it into an MP4 file, with every other
// stream the MP4 can hold copied (or converted into a codec it holds) and the
// camera's tags. Reports through the window services.
//
// Threads: runs on the job's worker thread; one conversion at a time per process.
// The encoder runs on a thread of the conversion's own, joined before it returns;
// every window service is called from the calling thread.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>

#include "services/WindowServices.h"
#include "settings/ConversionSettings.h"
#include "unwarp/LensDetection.h"
#include "unwarp/Sampling.h"

namespace vistorb {

// The video encoder beyond the window's parameters; whatever is left as it is
// keeps the window's encoder exactly.
struct EncoderChoice {
  enum class Codec { H264, Hevc };
  Codec codec = Codec::H264;
  double constantQuality = -1.0;  // 0 to 51: x264's or x265's CRF instead of a bit rate
  std::int64_t bitRate = 0;       // above 0: bits per second instead of the input's
  std::string preset;             // the encoder's preset by name; empty: its default
};

struct TranscodeOptions {
  // The German variant tells the user when the input cannot be opened.
  bool reportIllegalInputPath = false;
  // Encoder threads; 1 as in the window, 0 lets the encoder use every core.
  int encoderThreads = 1;
  // Decoder threads (frame threading); 1 as in the window, 0 lets the decoder choose.
  // The pictures are the same whatever the count.
  int decoderThreads = 1;
  // How the engine reads the lens picture; nearest as in the window.
  Sampling sampling = Sampling::Nearest;
  // Where the lens is; detected as in the window by default.
  LensChoice lens;
  EncoderChoice encoder;
};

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

// Reads projectionMode and compressWidth when the engine is made, outputPath when
// the output attributes are shown. Ends, whatever happens, by enabling Open.
TranscodeResult ConvertVideo(const std::string& inPath, const std::string& outPath,
                             WindowServices& window, const SharedSettings& settings,
                             const TranscodeOptions& options = {}, std::stop_token stop = {});

}  // namespace vistorb
