// SPDX-License-Identifier: GPL-3.0-or-later
// Which inputs are photos and which photo format an output is written in. A photo
// is told by its content: a single still JPEG or PNG picture, whatever its name.
// The output's format is decided with its name (.jpg, .jpeg, .png) by the job's
// OutputDestination; PhotoFormat itself is part of the request (TranscodeOptions).
//
// Threads: any.
#pragma once

#include <optional>
#include <string>

#include "common/TranscodeOptions.h"
#include "input/MediaProbe.h"

namespace vistorb {

// The format of a still JPEG or PNG picture file; nothing for anything else (a
// video, a Motion JPEG clip, an animated PNG).
std::optional<PhotoFormat> PhotoFormatOf(const MediaProbe& probe);

// The format a name asks for by its extension, in any case; nothing when it names
// no photo format.
std::optional<PhotoFormat> PhotoFormatOfName(const std::string& path);

// ".jpg" or ".png": the extension an output of the format is given.
const char* PhotoExtension(PhotoFormat format);

}  // namespace vistorb
