// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/ConvertVideo.h"

#include <exception>
#include <memory>
#include <utility>

#include "conversion/Conversion.h"

namespace vistorb {

TranscodeEnd ConvertVideo(const std::string& inPath, const std::string& outPath,
                          ConversionEvents& events, const SharedSettings& settings,
                          const TranscodeOptions& options, std::stop_token stop,
                          const InputHandover& opened) {
  return ConvertVideo(inPath, outPath, events, settings, options, PlanThreads(options),
                      std::move(stop), opened);
}

TranscodeEnd ConvertVideo(const std::string& inPath, const std::string& outPath,
                          ConversionEvents& events, const SharedSettings& settings,
                          const TranscodeOptions& options, const ThreadPlan& threads,
                          std::stop_token stop, const InputHandover& opened) {
  auto conversion =
      std::make_unique<Conversion>(events, settings, options, threads, std::move(stop));
  TranscodeEnd end = conversion->Run(inPath, outPath, opened);
  try {
    end.release = std::jthread([parts = std::move(conversion)]() mutable { parts.reset(); });
  } catch (const std::exception&) {
    // No thread to be had (std::system_error, std::bad_alloc): the parts went with
    // the thread's function, here; the file is as finished as before.
  }
  return end;
}

}  // namespace vistorb
