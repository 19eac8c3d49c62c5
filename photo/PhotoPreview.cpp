// SPDX-License-Identifier: GPL-3.0-or-later
#include "photo/PhotoPreview.h"

#include "conversion/Preview.h"
#include "photo/ConvertPhoto.h"

namespace vistorb {

TranscodeResult WritePhotoPreview(const std::string& inPath, const std::string& pngPath,
                                  ConversionEvents& events, const SharedSettings& settings,
                                  const TranscodeOptions& options) {
  ConversionContext context(events, {});
  PhotoInput input(inPath);
  const UnwrappedPhoto photo =
      UnwrapPhoto(input, context, settings.Get(), options.unwarp, PlanThreads(options));
  if (photo.canvas.empty()) return TranscodeResult::Failed;
  const std::string error =
      WritePng(ComposePreview(photo.picture, photo.lensSquare, photo.canvas), pngPath);
  if (!error.empty()) {
    context.Report("Could not write the preview " + pngPath + ": " + error);
    return TranscodeResult::Failed;
  }
  return TranscodeResult::Succeeded;
}

}  // namespace vistorb
