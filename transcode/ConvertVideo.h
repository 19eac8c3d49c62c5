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
#include <optional>
#include <stop_token>
#include <string>

#include "services/WindowServices.h"
#include "settings/ConversionSettings.h"
#include "transcode/EncoderOptions.h"
#include "unwarp/LensPlacement.h"

namespace vistorb {

struct TranscodeOptions {
  // The German variant tells the user when the input cannot be opened.
  bool reportIllegalInputPath = false;
  // Encoder threads; 1 as in the window, 0 lets the encoder use every core.
  int encoderThreads = 1;

  // Where the lens is taken from; the window always detects it.
  LensPlacement lens;
  // The defaults are the window's encoder: H.264, the bit rate copied from the input,
  // the encoder's own preset.
  VideoCodec codec = VideoCodec::H264;
  std::optional<double> crf;  // constant quality instead of a bit rate
  std::int64_t bitRate = 0;   // bits per second; 0 copies the input's
  std::string encoderPreset;  // ultrafast ... veryslow; empty for the encoder's default
};

enum class TranscodeResult {
  Succeeded,  // the trailer was written and no frame failed: outPath holds a complete MP4
  // The trailer was written and the output side failed nowhere, but the input side
  // lost pictures or packets (a damaged packet, say); their count has been shown.
  // outPath holds a complete MP4 without them.
  SucceededWithLostFrames,
  Failed,              // a message (or none, where the failure is silent) has been shown; outPath,
                       // if it exists, is incomplete
  Cancelled,           // stop was requested; torn down quietly
  LensOutsidePicture,  // the lens placed by hand does not fit in the first picture: the
                       // reason was shown, no output was opened
};

// Reads projectionMode and compressWidth when the engine is made, outputPath when
// the output attributes are shown. Ends, whatever happens, by enabling Open.
TranscodeResult ConvertVideo(const std::string& inPath, const std::string& outPath,
                             WindowServices& window, const SharedSettings& settings,
                             const TranscodeOptions& options = {}, std::stop_token stop = {});

// A look before a conversion: the first picture with a lens, with the lens circle and
// square drawn on it, above the first unwrapped canvas, as a PNG at pngPath (an
// existing file is replaced). Nothing else is written. Succeeded once the file is
// complete; the other results as for ConvertVideo.
TranscodeResult WritePreview(const std::string& inPath, const std::string& pngPath,
                             WindowServices& window, const SharedSettings& settings,
                             const TranscodeOptions& options = {}, std::stop_token stop = {});

}  // namespace vistorb
