// SPDX-License-Identifier: GPL-3.0-or-later
// Which output each input of a command is written to, decided before anything
// runs, so that no output (nor the preview) would land on an input or on another
// input's output.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "input/MediaProbe.h"
#include "job/OutputDestination.h"
#include "photo/PhotoFormat.h"

namespace vistorb::cli {

struct PlannedConversion {
  std::string inputPath;
  // Its output's path, kind and policy, decided here once.
  OutputDestination destination;
  MediaProbe probe;  // of the input, made once, when planned
  // A photo input, converted into a photo; the format of the input (the output's is
  // the destination's). Nothing for a video.
  std::optional<PhotoFormat> photo;
};

struct ConversionPlan {
  std::vector<PlannedConversion> conversions;  // empty when error is set
  std::vector<std::string> notes;              // entries of folder inputs that are skipped
  // Files of folder inputs that cannot be read, with the reason: failed inputs.
  std::vector<std::string> failures;
  std::string error;
};

// -o FILE, or the default name in the working directory, for one input; with -d DIR,
// DIR/<input's stem>-360.mp4 for each input (OutputDestination names them). A photo
// input (a single still JPEG or PNG) becomes a photo: "Vistorb.jpg" or "Vistorb.png"
// by default, <stem>-360.jpg or <stem>-360.png in DIR. Names say what is inside: -o
// names .mp4 or .m4v for a video, .jpg, .jpeg or .png for a photo, --preview .png;
// anything else is a usage error. An output that exists is replaced with -y only. An input that is
// a folder stands for the videos and photos directly inside it (it needs -d); whatever else is in
// it is skipped with a note. A named input that is no video or photo stays in the plan, to be
// refused when its turn comes. Every input is probed once, here. The output folder need not exist
// yet.
ConversionPlan PlanConversions(const ConvertCommand& command);

// Why the input of a planned conversion is refused before any work ("INPUT: not a
// regular file", "INPUT: cannot be read: REASON", "INPUT: not a video or photo");
// empty when it is a video or photo to convert.
std::string InputRefusal(const PlannedConversion& conversion);

// Makes the output folder of -d and its parents when missing; the reason when that
// fails, else empty.
std::string MakeOutputFolder(const ConvertCommand& command);

}  // namespace vistorb::cli
