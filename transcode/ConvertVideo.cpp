// Placeholder until the pipeline lands.
#include "transcode/ConvertVideo.h"

namespace vistorb {

TranscodeResult ConvertVideo(const std::string&, const std::string&, WindowServices& window,
                             const SharedSettings&, const TranscodeOptions&, std::stop_token) {
  window.EnableOpenButton(true);
  return TranscodeResult::Failed;
}

}  // namespace vistorb
