// SPDX-License-Identifier: GPL-3.0-or-later
// The preview of a photo: its upright picture with the lens circle and square drawn
// on it, above its canvas, as a PNG; the video preview's sheet, of a photo.
//
// Threads: any one thread; the events are reported from it.
#pragma once

#include <string>

#include "conversion/ConvertVideo.h"
#include "services/ConversionEvents.h"
#include "settings/ConversionSettings.h"

namespace vistorb {

TranscodeResult WritePhotoPreview(const std::string& inPath, const std::string& pngPath,
                                  ConversionEvents& events, const SharedSettings& settings,
                                  const TranscodeOptions& options = {});

}  // namespace vistorb
