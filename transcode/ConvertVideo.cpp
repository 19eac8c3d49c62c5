// SPDX-License-Identifier: GPL-3.0-or-later
#include "transcode/ConvertVideo.h"

#include <utility>

#include "transcode/Conversion.h"

namespace vistorb {

TranscodeResult ConvertVideo(const std::string& inPath, const std::string& outPath,
                             WindowServices& window, const SharedSettings& settings,
                             const TranscodeOptions& options, std::stop_token stop) {
  // The conversion's parts are released, and the Open button given back, before this
  // returns.
  return Conversion(window, settings, options, std::move(stop)).Run(inPath, outPath);
}

}  // namespace vistorb
