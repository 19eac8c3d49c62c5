// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/ConvertVideo.h"

#include <algorithm>
#include <utility>

#include "conversion/Conversion.h"

namespace vistorb {

int DecoderThreadsFor(int encoderThreads) {
  constexpr int kMostDecoderThreads = 4;
  if (encoderThreads == 1) return 1;
  return encoderThreads == 0 ? kMostDecoderThreads : std::min(encoderThreads, kMostDecoderThreads);
}

TranscodeEnd ConvertVideo(const std::string& inPath, const std::string& outPath,
                          ConversionEvents& events, const SharedSettings& settings,
                          const TranscodeOptions& options, std::stop_token stop) {
  // The conversion's parts are released before this returns.
  return Conversion(events, settings, options, std::move(stop)).Run(inPath, outPath);
}

}  // namespace vistorb
