#include "transcode/ConvertVideo.h"

#include <utility>

#include "transcode/Conversion.h"

namespace vistorb {

TranscodeResult ConvertVideo(const std::string& inPath, const std::string& outPath,
                             WindowServices& window, const SharedSettings& settings,
                             const TranscodeOptions& options, std::stop_token stop) {
  Conversion conversion(window, settings, options, std::move(stop));
  return conversion.Run(inPath, outPath);
}

}  // namespace vistorb
