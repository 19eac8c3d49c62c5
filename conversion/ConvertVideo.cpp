// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/ConvertVideo.h"

#include <utility>

#include "conversion/Conversion.h"

namespace vistorb {

TranscodeEnd ConvertVideo(const std::string& inPath, const std::string& outPath,
                          ConversionEvents& events, const SharedSettings& settings,
                          const TranscodeOptions& options, std::stop_token stop) {
  return ConvertVideo(inPath, outPath, events, settings, options, PlanThreads(options),
                      std::move(stop));
}

TranscodeEnd ConvertVideo(const std::string& inPath, const std::string& outPath,
                          ConversionEvents& events, const SharedSettings& settings,
                          const TranscodeOptions& options, const ThreadPlan& threads,
                          std::stop_token stop) {
  // The conversion's parts are released before this returns.
  return Conversion(events, settings, options, threads, std::move(stop)).Run(inPath, outPath);
}

}  // namespace vistorb
